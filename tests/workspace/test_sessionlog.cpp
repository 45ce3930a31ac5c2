#include "../connections/modalanswer.h"
#include "commandlinestart.h"
#include "passwordmask.h"
#include "receivedreplies.h"
#include "sessionhost.h"
#include "sessionlogview.h"
#include "tcertfkdlg1.h"
#include "tgetpwddlg.h"

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// Counts the pixels of a painted row that carry the colour (antialiased
// edges aside, strokes are drawn in the pen's own colour).
int PixelsOf(const QImage &image, int top, int height, const QColor &colour)
{
    int count = 0;
    for (int y = top; y < top + height && y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (image.pixelColor(x, y) == colour)
                ++count;
        }
    }
    return count;
}

QImage PaintedLog(SessionLogView &log)
{
    QCoreApplication::processEvents();
    return log.viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

} // namespace

class SessionLogTest : public QObject {
    Q_OBJECT

private slots:
    void theLimitKeepsTheNewestLines_data()
    {
        QTest::addColumn<int>("limit");
        QTest::addColumn<int>("added");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("limit 3, eight lines") << 3 << 8 << QStringList{u"5"_s, u"6"_s, u"7"_s, u"8"_s};
        QTest::newRow("limit 1") << 1 << 5 << QStringList{u"4"_s, u"5"_s};
        QTest::newRow("limit 0 keeps all")
            << 0 << 8 << QStringList{u"1"_s, u"2"_s, u"3"_s, u"4"_s, u"5"_s, u"6"_s, u"7"_s, u"8"_s};
        QTest::newRow("below the limit") << 10 << 3 << QStringList{u"1"_s, u"2"_s, u"3"_s};
    }

    void theLimitKeepsTheNewestLines()
    {
        QFETCH(int, limit);
        QFETCH(int, added);
        QFETCH(QStringList, expected);
        SessionLogView log;
        for (int line = 1; line <= added; ++line)
            log.AddLine(QString::number(line), limit);
        QCOMPARE(log.Lines(), expected);
        QCOMPARE(log.SelectedRow(), int(expected.size()) - 1);
    }

    void aNewLineIsSelectedAndScrolledIntoView()
    {
        SessionLogView log;
        log.resize(300, 120);
        log.show();
        QVERIFY(QTest::qWaitForWindowExposed(&log));
        for (int line = 0; line < 500; ++line)
            log.AddLine(u"Erh.: 200 Zeile %1"_s.arg(line), 0);
        QCOMPARE(log.SelectedRow(), 499);
        QScrollBar *vertical = log.verticalScrollBar();
        QTRY_VERIFY(vertical->maximum() > 0);
        QCOMPARE(vertical->value(), vertical->maximum());

        const QString wide(400, u'W');
        log.AddLine(wide, 0);
        QVERIFY(log.HorizontalExtent() >= log.fontMetrics().horizontalAdvance(wide));
        QTRY_VERIFY(log.horizontalScrollBar()->maximum() > 0);

        // A log that shrinks keeps its newest line in view.
        log.resize(300, 80);
        QTRY_COMPARE(vertical->maximum(), log.Count() - vertical->pageStep());
        QCOMPARE(vertical->value(), vertical->maximum());
    }

    void failedRepliesAreDrawnRed_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<bool>("red");
        QTest::newRow("550") << u"Erh.: 550 No such file or directory.<EOL>"_s << true;
        QTest::newRow("500") << u"Erh.: 500 Unknown command.<EOL>"_s << true;
        QTest::newRow("226") << u"Erh.: 226 Transfer complete.<EOL>"_s << false;
        QTest::newRow("499") << u"Erh.: 499 odd<EOL>"_s << false;
        QTest::newRow("sent line") << u"Gesendet: RETR 550.txt<EOL>"_s << false;
        QTest::newRow("status text") << u"Verbinden mit 127.0.0.1."_s << false;
    }

    void failedRepliesAreDrawnRed()
    {
        QFETCH(QString, line);
        QFETCH(bool, red);
        SessionLogView log;
        log.resize(400, 100);
        log.show();
        QVERIFY(QTest::qWaitForWindowExposed(&log));
        log.AddLine(line, 0);
        log.AddLine(u"Gesendet: NOOP<EOL>"_s, 0); // selected, so the first line is drawn plain

        const int rowHeight = log.fontMetrics().lineSpacing() + 1;
        QImage painted = PaintedLog(log);
        const int redPixels = PixelsOf(painted, 0, rowHeight, QColor(Qt::red));
        const int blackPixels = PixelsOf(painted, 0, rowHeight, QColor(Qt::black));
        QCOMPARE(redPixels > 0, red);
        QCOMPARE(blackPixels > 0, !red);

        // Selected, the same line turns yellow (or white) on dark blue.
        log.SelectRow(0);
        painted = PaintedLog(log);
        QVERIFY(PixelsOf(painted, 0, 4, QColor(64, 64, 128)) > 0);
        QCOMPARE(PixelsOf(painted, 0, rowHeight, QColor(Qt::yellow)) > 0, red);
        QCOMPARE(PixelsOf(painted, 0, rowHeight, QColor(Qt::white)) > 0, !red);
    }

    void clearingEmptiesTheLog()
    {
        SessionLogView log;
        log.AddLine(u"eins"_s, 0);
        log.ClearLogItem->trigger();
        QCOMPARE(log.Count(), 0);
        QCOMPARE(log.SelectedRow(), -1);
    }

    // What one read from the server brings becomes one log line per reply.
    void receivedRepliesGetALineEach_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QStringList>("lines");
        const auto same = [](const QString &line) {
            QTest::newRow(qPrintable(line)) << line << QStringList{line};
        };
        same(u"Erh.: 226 Transfer complete.<EOL>"_s);
        same(u"Erh.: 211-Features:<EOL> MDTM<EOL> UTF8<EOL>211 End<EOL>"_s);
        same(u"Erh.: 214-Hilfe:<EOL>230 Zeilen folgen<EOL>214 Ende<EOL>"_s);
        same(u"Erh.: 226 Transfer comp"_s);
        same(u"Erh.: 211-Features:<EOL> MDTM<EOL>"_s);
        same(u"Erh.: <EOL>"_s);
        same(u"Gesendet: LIST<EOL>"_s);
        same(u"Verbunden."_s);
        QTest::newRow("listing opened and done")
            << u"Erh.: 150 File status okay.<EOL>226 Transfer complete.<EOL>"_s
            << QStringList{u"Erh.: 150 File status okay.<EOL>"_s, u"Erh.: 226 Transfer complete.<EOL>"_s};
        QTest::newRow("a failure after a success")
            << u"Erh.: 200 OK<EOL>550 Nicht gefunden.<EOL>"_s
            << QStringList{u"Erh.: 200 OK<EOL>"_s, u"Erh.: 550 Nicht gefunden.<EOL>"_s};
        QTest::newRow("multi-line reply, then a reply")
            << u"Erh.: 211-Features:<EOL> MLSD<EOL>211 End<EOL>200 OK<EOL>"_s
            << QStringList{u"Erh.: 211-Features:<EOL> MLSD<EOL>211 End<EOL>"_s, u"Erh.: 200 OK<EOL>"_s};
        QTest::newRow("reply, then part of the next")
            << u"Erh.: 150 Opening.<EOL>226 Tra"_s
            << QStringList{u"Erh.: 150 Opening.<EOL>"_s, u"Erh.: 226 Tra"_s};
    }

    void receivedRepliesGetALineEach()
    {
        QFETCH(QString, line);
        QFETCH(QStringList, lines);
        QCOMPARE(SplitReceivedReplies(line), lines);
    }

    void passwordsAreMasked_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QStringList>("passwords");
        QTest::addColumn<QString>("expected");
        QTest::newRow("session password")
            << u"Gesendet: PASS geheim<EOL>"_s << QStringList{u"geheim"_s, QString(), QString()}
            << u"Gesendet: PASS (HIDDEN)<EOL>"_s;
        QTest::newRow("lower-case command") << u"Gesendet: pass geheim<EOL>"_s << QStringList{u"geheim"_s}
                                            << u"Gesendet: pass (HIDDEN)<EOL>"_s;
        QTest::newRow("password without PASS stays")
            << u"Gesendet: CWD geheim<EOL>"_s << QStringList{u"geheim"_s} << u"Gesendet: CWD geheim<EOL>"_s;
        QTest::newRow("case counts") << u"Gesendet: PASS Geheim<EOL>"_s << QStringList{u"geheim"_s}
                                     << u"Gesendet: PASS Geheim<EOL>"_s;
        QTest::newRow("proxy password")
            << u"Gesendet: PASS proxy!<EOL>"_s << QStringList{u"geheim"_s, u"proxy!"_s, QString()}
            << u"Gesendet: PASS (HIDDEN)<EOL>"_s;
        QTest::newRow("socks password")
            << u"Gesendet: PASS s0cks<EOL>"_s << QStringList{QString(), QString(), u"s0cks"_s}
            << u"Gesendet: PASS (HIDDEN)<EOL>"_s;
        // A password that also occurs in the command word or in "Gesendet"
        // is still hidden where it stands as the argument.
        QTest::newRow("password S") << u"Gesendet: PASS S<EOL>"_s << QStringList{u"S"_s}
                                    << u"Gesendet: PASS (HIDDEN)<EOL>"_s;
        QTest::newRow("password e") << u"Gesendet: PASS e<EOL>"_s << QStringList{u"e"_s}
                                    << u"Gesendet: PASS (HIDDEN)<EOL>"_s;
        QTest::newRow("password ASS")
            << u"Gesendet: PASS ASS<EOL>"_s << QStringList{u"ASS"_s} << u"Gesendet: PASS (HIDDEN)<EOL>"_s;
    }

    void passwordsAreMasked()
    {
        QFETCH(QString, line);
        QFETCH(QStringList, passwords);
        QFETCH(QString, expected);
        QCOMPARE(MaskPasswords(line, passwords), expected);
    }

    // HTTP traffic may carry a proxy password anywhere, and a basic login
    // as Base64 of "user:password" (Latin-1 or UTF-8 bytes).
    void credentialsAreMaskedAnywhere_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("expected");
        QTest::newRow("plain, every occurrence")
            << u"Erh.: geheim und geheim"_s << u"u"_s << u"geheim"_s << u"Erh.: (HIDDEN) und (HIDDEN)"_s;
        QTest::newRow("basic login header")
            << u"Gesendet: Proxy-Authorization: Basic Z2xpbXJhOnByb3h5LWdlaGVpbQ==<EOL>"_s << u"glimra"_s
            << u"proxy-geheim"_s << u"Gesendet: Proxy-Authorization: Basic (HIDDEN)<EOL>"_s;
        QTest::newRow("basic login of Latin-1 bytes")
            << u"Basic bfxsbGVyOmf2cm4="_s << u"müller"_s << u"görn"_s << u"Basic (HIDDEN)"_s;
        QTest::newRow("basic login of UTF-8 bytes")
            << u"Basic bcO8bGxlcjpnw7Zybg=="_s << u"müller"_s << u"görn"_s << u"Basic (HIDDEN)"_s;
        QTest::newRow("another user's login stays") << u"Basic YW5kZXJzOmdlaGVpbTI="_s << u"glimra"_s
                                                    << u"geheim3"_s << u"Basic YW5kZXJzOmdlaGVpbTI="_s;
        QTest::newRow("no password, nothing to hide")
            << u"Erh.: 200 OK"_s << u"u"_s << QString() << u"Erh.: 200 OK"_s;
    }

    void credentialsAreMaskedAnywhere()
    {
        QFETCH(QString, line);
        QFETCH(QString, user);
        QFETCH(QString, password);
        QFETCH(QString, expected);
        QCOMPARE(MaskCredentials(line, user, password), expected);
    }

    void theCertificatePromptListsIssuerAndSubject()
    {
        ServerCertificateInfo certificate;
        certificate.issuer = u"/C=DE/O=Beispiel GmbH/CN=Beispiel CA"_s;
        certificate.subject = u"/CN=ftp.example.com/novalue/=leer"_s;
        certificate.verifyError = u"Das Zertifikat ist selbst signiert."_s;
        QCOMPARE(TCertfkDlg1::CertificateText(certificate),
                 u"C=\tDE\nO=\tBeispiel GmbH\nCN=\tBeispiel CA\n--------------------------\n"
                 u"CN=\tftp.example.com\n=\tleer"_s);

        TCertfkDlg1 dialog;
        QString shown;
        QString reason;
        ModalAnswer<TCertfkDlg1> accept([&](TCertfkDlg1 &asked) {
            shown = asked.Memo1->toPlainText();
            reason = asked.ReasonLabel->text();
            asked.OKBtn->click();
        });
        QVERIFY(dialog.Ask(certificate));
        QCOMPARE(shown, TCertfkDlg1::CertificateText(certificate));
        QCOMPARE(reason, certificate.verifyError);
        QCOMPARE(dialog.OKBtn->text(), u"Akzeptieren"_s);
        QCOMPARE(dialog.Memo1->lineWrapMode(), QPlainTextEdit::NoWrap);
        QVERIFY(dialog.Memo1->isReadOnly());

        ModalAnswer<TCertfkDlg1> refuse([](TCertfkDlg1 &asked) { asked.CancelBtn->click(); });
        QVERIFY(!dialog.Ask(certificate));
    }

    void theCredentialsPromptFocusesTheEmptyField_data()
    {
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("focused");
        QTest::addColumn<bool>("confirm");
        QTest::newRow("nothing given") << QString() << QString() << u"usertxt"_s << true;
        QTest::newRow("user given") << u"anna"_s << QString() << u"passwrd"_s << true;
        QTest::newRow("password given only") << QString() << u"pw"_s << u"usertxt"_s << true;
        QTest::newRow("cancelled keeps the values") << u"anna"_s << QString() << u"passwrd"_s << false;
    }

    void theCredentialsPromptFocusesTheEmptyField()
    {
        QFETCH(QString, user);
        QFETCH(QString, password);
        QFETCH(QString, focused);
        QFETCH(bool, confirm);
        const QString givenUser = user;
        const QString givenPassword = password;
        TGetpwdDlg dialog;
        QString focusedName;
        QString caption;
        ModalAnswer<TGetpwdDlg> answer([&](TGetpwdDlg &asked) {
            focusedName = asked.focusWidget() ? asked.focusWidget()->objectName() : QString();
            caption = asked.windowTitle();
            asked.usertxt->setText(u"bernd"_s);
            asked.passwrd->setText(u"neu"_s);
            (confirm ? asked.OKBtn : asked.CancelBtn)->click();
        });
        QCOMPARE(dialog.Ask(u"UserID/Pass für 127.0.0.1"_s, user, password), confirm);
        QCOMPARE(focusedName, focused);
        QCOMPARE(caption, u"UserID/Pass für 127.0.0.1"_s);
        QCOMPARE(user, confirm ? u"bernd"_s : givenUser);
        QCOMPARE(password, confirm ? u"neu"_s : givenPassword);
    }

    void commandLinesAreRecognised_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("kind");
        QVERIFY(m_folder.isValid());
        const QString connectionFile = m_folder.filePath(u"Server.GLIMRA"_s);
        const QString resultsFile = m_folder.filePath(u"Funde.toserve"_s);
        for (const QString &path : {connectionFile, resultsFile}) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        QTest::newRow("no arguments") << QStringList() << int(CommandLineStart::Kind::Nothing);
        QTest::newRow("connection file, upper case")
            << QStringList{connectionFile} << int(CommandLineStart::Kind::ConnectionFile);
        QTest::newRow("results file") << QStringList{resultsFile} << int(CommandLineStart::Kind::ResultsFile);
        QTest::newRow("missing connection file")
            << QStringList{m_folder.filePath(u"fehlt.glimra"_s)} << int(CommandLineStart::Kind::Nothing);
        QTest::newRow("a folder") << QStringList{m_folder.path()} << int(CommandLineStart::Kind::Nothing);
        QTest::newRow("three arguments") << QStringList{u"bild.jpg"_s, u"ftp.example.com"_s, u"/pub"_s}
                                         << int(CommandLineStart::Kind::Server);
        QTest::newRow("two arguments") << QStringList{u"a"_s, u"b"_s} << int(CommandLineStart::Kind::Nothing);
    }

    void commandLinesAreRecognised()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, kind);
        const CommandLineStart start = CommandLineStart::FromArguments(arguments);
        QCOMPARE(int(start.kind), kind);
        if (start.kind == CommandLineStart::Kind::Server) {
            QCOMPARE(start.nameToSelect, arguments.at(0));
            QCOMPARE(start.host, arguments.at(1));
            QCOMPARE(start.remoteFolder, arguments.at(2));
        }
        if (start.kind == CommandLineStart::Kind::ConnectionFile ||
            start.kind == CommandLineStart::Kind::ResultsFile)
            QCOMPARE(start.file, arguments.first());
    }

private:
    QTemporaryDir m_folder;
};

QTEST_MAIN(SessionLogTest)
#include "test_sessionlog.moc"
