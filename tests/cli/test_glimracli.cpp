// glimra-cli run as a user runs it, against pyftpdlib and vsftpd on
// 127.0.0.1: what it prints, what it leaves on both disks, the commands the
// server saw, and its exit codes.
#include "clirunner.h"
#include "connectionprofile.h"
#include "datetext.h"
#include "enginetesthelpers.h"
#include "freeport.h"
#include "realftpserver.h"
#include "scriptedserver.h"
#include "tinifile.h"

#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <fcntl.h>
#include <sys/stat.h>

using namespace Qt::StringLiterals;

Q_DECLARE_METATYPE(RealFtpServer::Kind)

namespace {

QString Url(const RealFtpServer &server, const QString &path = u"/"_s, const QString &scheme = u"ftp"_s)
{
    const QString user = QString::fromLatin1(QUrl::toPercentEncoding(server.user()));
    const QString password = QString::fromLatin1(QUrl::toPercentEncoding(server.password()));
    const QString host = server.host().contains(u':') ? u'[' + server.host() + u']' : server.host();
    return u"%1://%2:%3@%4:%5%6"_s.arg(scheme, user, password, host).arg(server.port()).arg(path);
}

QStringList OutputLines(const CliResult &result)
{
    return QString::fromUtf8(result.out).split(u'\n', Qt::SkipEmptyParts);
}

QStringList Commands(const RealFtpServer &server)
{
    QStringList commands = server.commands();
    for (QString &command : commands)
        command = command.section(u' ', 0, 0).toUpper();
    return commands;
}

bool SetModified(const QString &path, const QDateTime &time)
{
    const timespec stamp{time.toSecsSinceEpoch(), 0};
    const timespec times[2] = {stamp, stamp};
    return ::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0) == 0;
}

} // namespace

class GlimraCliTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY2(QFileInfo(CliPath()).isExecutable(), qPrintable(CliPath() + u" is missing"_s));
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        QVERIFY(m_local.isValid());
        m_server.addFile(u"pub/readme.txt"_s, "Hallo\r\n");
        m_server.addFolder(u"pub/voll/inhalt"_s);
        START_OR_SKIP(m_server, RealFtpServer::Kind::Pyftpdlib);
    }

    void roundTrip_data()
    {
        QTest::addColumn<RealFtpServer::Kind>("kind");
        QTest::addColumn<bool>("active");
        // vsftpd announces no UTF8 and stores the bytes it is sent.
        QTest::addColumn<QString>("name");
        const QString umlauts = u"Größe ü.bin"_s;
        const QString blanks = u"Leer zeichen.bin"_s;
        QTest::newRow("pyftpdlib passive") << RealFtpServer::Kind::Pyftpdlib << false << umlauts;
        QTest::newRow("pyftpdlib active") << RealFtpServer::Kind::Pyftpdlib << true << blanks;
        QTest::newRow("vsftpd passive") << RealFtpServer::Kind::Vsftpd << false << umlauts;
        QTest::newRow("vsftpd active") << RealFtpServer::Kind::Vsftpd << true << blanks;
    }

    // mkdir, put, ls, get (to a file and to stdout), mv, rm, rmdir.
    void roundTrip()
    {
        QFETCH(RealFtpServer::Kind, kind);
        QFETCH(bool, active);
        QFETCH(QString, name);
        RealFtpServer server({kind});
        START_OR_SKIP(server, kind);
        QTemporaryDir local;
        const QByteArray payload = RandomBytes(1536 * 1024 + 7);
        QVERIFY(WriteFileContent(local.filePath(name), payload));
        const QStringList url = active ? QStringList{Url(server), u"--active"_s} : QStringList{Url(server)};
        const QString remoteDir = server.rootDir() + u"/neu"_s;
        CliResult result;

        RUN_OK(result, url + QStringList{u"mkdir"_s, u"neu"_s});
        QVERIFY(QFileInfo(remoteDir).isDir());
        RUN_OK(result, url + QStringList{u"put"_s, name, u"neu/"_s}, local.path());
        QCOMPARE(FileContent(remoteDir + u'/' + name), payload);

        RUN_OK(result, url + QStringList{u"ls"_s, u"neu"_s});
        const QStringList fields = OutputLines(result).value(0).split(u'\t');
        QCOMPARE(OutputLines(result).size(), 1);
        QCOMPARE(fields.size(), 4);
        QCOMPARE(fields[0], u"-"_s);
        QCOMPARE(fields[1], QString::number(payload.size()));
        QVERIFY2(ParseDateText(fields[2]).isValid(), qPrintable(fields[2]));
        QCOMPARE(fields[3], name);

        QTemporaryDir target;
        RUN_OK(result, url + QStringList{u"get"_s, u"neu/"_s + name}, target.path());
        QCOMPARE(FileContent(target.filePath(name)), payload);
        RUN_OK(result, url + QStringList{u"get"_s, u"neu/"_s + name, u"-"_s});
        QCOMPARE(result.out, payload);

        RUN_OK(result, url + QStringList{u"mv"_s, u"neu/"_s + name, u"neu/moved.bin"_s});
        QCOMPARE(QDir(remoteDir).entryList(QDir::Files), QStringList{u"moved.bin"_s});
        RUN_OK(result, url + QStringList{u"rm"_s, u"neu/moved.bin"_s});
        RUN_OK(result, url + QStringList{u"rmdir"_s, u"neu"_s});
        QVERIFY(!QFileInfo::exists(remoteDir));

        const QStringList commands = Commands(server);
        QCOMPARE(commands.contains(u"PORT"_s), active);
        QCOMPARE(commands.contains(u"EPSV"_s), !active);
    }

    void urlPartsArePercentDecoded()
    {
        QVERIFY(m_server.addFolder(u"Ordner mit Leerzeichen/ü"_s));
        const QString url =
            u"ftp://gl%69mra:geheim%2D42@127.0.0.1:%1/Ordner%20mit%20Leerzeichen/%C3%BC/"_s.arg(
                m_server.port());
        CliResult result;
        RUN_OK(result, {url, u"pwd"_s});
        QCOMPARE(OutputLines(result), QStringList{u"/Ordner mit Leerzeichen/ü"_s});
    }

    void implicitTls_data()
    {
        QTest::addColumn<RealFtpServer::Kind>("kind");
        QTest::addColumn<bool>("insecure");
        QTest::newRow("pyftpdlib, --cacert") << RealFtpServer::Kind::Pyftpdlib << false;
        QTest::newRow("pyftpdlib, --insecure") << RealFtpServer::Kind::Pyftpdlib << true;
        QTest::newRow("vsftpd, --cacert") << RealFtpServer::Kind::Vsftpd << false;
        QTest::newRow("vsftpd, --insecure") << RealFtpServer::Kind::Vsftpd << true;
    }

    void implicitTls()
    {
        QFETCH(RealFtpServer::Kind, kind);
        QFETCH(bool, insecure);
        RealFtpServer server(ImplicitTls(kind));
        START_OR_SKIP(server, kind);
        QTemporaryDir local;
        const QByteArray payload = RandomBytes(600 * 1024, 7);
        QVERIFY(WriteFileContent(local.filePath(u"up.bin"_s), payload));
        QStringList trust{u"--insecure"_s};
        if (!insecure)
            trust = QStringList{u"--cacert"_s, server.certificateFile()};
        const QString url = Url(server, u"/"_s, u"ftps"_s);

        CliResult result;
        RUN_OK(result, trust + QStringList{url, u"put"_s, u"up.bin"_s}, local.path());
        QCOMPARE(FileContent(server.rootDir() + u"/up.bin"_s), payload);
        RUN_OK(result, trust + QStringList{url, u"get"_s, u"up.bin"_s, u"down.bin"_s}, local.path());
        QCOMPARE(FileContent(local.filePath(u"down.bin"_s)), payload);
        QVERIFY(server.commands().contains(u"PROT P"_s));
    }

    void tlsAndIPv6Urls_data()
    {
        QTest::addColumn<RealFtpServer::Kind>("kind");
        QTest::addColumn<QString>("scheme");
        QTest::addColumn<bool>("ipv6");
        QTest::newRow("ftpes, pyftpdlib") << RealFtpServer::Kind::Pyftpdlib << u"ftpes"_s << false;
        QTest::newRow("ftpes, vsftpd") << RealFtpServer::Kind::Vsftpd << u"ftpes"_s << false;
        QTest::newRow("[::1], pyftpdlib") << RealFtpServer::Kind::Pyftpdlib << u"ftp"_s << true;
        QTest::newRow("[::1], vsftpd") << RealFtpServer::Kind::Vsftpd << u"ftp"_s << true;
    }

    // ftpes:// logs in after AUTH TLS on the plain port; a bracketed IPv6
    // address reaches a server listening on ::1.
    void tlsAndIPv6Urls()
    {
        QFETCH(RealFtpServer::Kind, kind);
        QFETCH(QString, scheme);
        QFETCH(bool, ipv6);
        QString noIPv6;
        if (ipv6 && !RealFtpServer::hasIPv6Loopback(&noIPv6))
            QSKIP(qPrintable(noIPv6));
        RealFtpServer::Options options;
        options.kind = kind;
        options.explicitTls = !ipv6;
        options.ipv6 = ipv6;
        RealFtpServer server(options);
        START_OR_SKIP(server, kind);
        QTemporaryDir local;
        const QByteArray payload = RandomBytes(700 * 1024, 3);
        QVERIFY(WriteFileContent(local.filePath(u"up.bin"_s), payload));
        const QStringList url{u"--cacert"_s, server.certificateFile(), Url(server, u"/"_s, scheme)};

        CliResult result;
        RUN_OK(result, url + QStringList{u"put"_s, u"up.bin"_s}, local.path());
        QCOMPARE(FileContent(server.rootDir() + u"/up.bin"_s), payload);
        RUN_OK(result, url + QStringList{u"get"_s, u"up.bin"_s, u"down.bin"_s}, local.path());
        QCOMPARE(FileContent(local.filePath(u"down.bin"_s)), payload);
        const QStringList commands = Commands(server);
        QCOMPARE(commands.value(0) == u"AUTH"_s, !ipv6);
        QCOMPARE(commands.contains(u"PROT"_s), !ipv6);
        QCOMPARE(commands.count(u"EPSV"_s), 2);
    }

    void untrustedCertificateEndsTheRun_data()
    {
        QTest::addColumn<RealFtpServer::Kind>("kind");
        QTest::newRow("pyftpdlib") << RealFtpServer::Kind::Pyftpdlib;
        QTest::newRow("vsftpd") << RealFtpServer::Kind::Vsftpd;
    }

    void untrustedCertificateEndsTheRun()
    {
        QFETCH(RealFtpServer::Kind, kind);
        RealFtpServer server(ImplicitTls(kind));
        START_OR_SKIP(server, kind);
        const CliResult result = RunCli({Url(server, u"/"_s, u"ftps"_s), u"ls"_s});
        QCOMPARE(result.exitCode, 3);
        QVERIFY2(
            result.err.contains(u"Dem Zertifikat des Servers wird nicht vertraut: Das Zertifikat ist selbst "
                                u"signiert."_s),
            qPrintable(result.err));
        QVERIFY(result.out.isEmpty());
        QVERIFY2(server.commands().isEmpty(), qPrintable(server.transcript()));
    }

    // A connection file is read as the program reads it: the first section,
    // the scrambled password, the start folder, and never SSL.
    void connectionFile()
    {
        ConnectionProfile profile;
        profile.FTP_Server = u" 127.0.0.1 "_s;
        profile.FTP_Port = QString::number(m_server.port());
        profile.FTP_User = m_server.user();
        profile.FTP_Pass = m_server.password();
        profile.FTP_Passive = true;
        profile.FTPOrdner = u"pub"_s;
        profile.ssl = true;
        const QString fileName = m_local.filePath(u"Mein Server.glimra"_s);
        {
            TIniFile file(fileName);
            QVERIFY(profile.Write(file, u"Mein Server"_s));
            QVERIFY(ConnectionProfile().Write(file, u"Zweiter"_s));
        }
        QVERIFY(!FileContent(fileName).contains(m_server.password().toUtf8()));

        m_server.clearTranscript();
        CliResult result;
        RUN_OK(result, {u"--connection"_s, fileName, u"ls"_s});
        QVERIFY2(!OutputLines(result).filter(QRegularExpression(u"^-\t7\t.+\treadme.txt$"_s)).isEmpty(),
                 result.out.constData());
        QVERIFY(m_server.commands().contains(u"CWD pub"_s));
        QVERIFY(Commands(m_server).contains(u"EPSV"_s));
    }

    void exitCodes_data()
    {
        // %URL% is the server, %WRONG% the server with a wrong password, %DEAD% a
        // port nobody listens on, %EMPTY% a connection file without a section.
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("message");
        const auto row = [](const char *tag, const QStringList &arguments, int exitCode,
                            const QString &message) {
            QTest::newRow(tag) << arguments << exitCode << message;
        };
        row("done", {u"%URL%"_s, u"pwd"_s}, 0, QString());
        row("rm of a missing file", {u"%URL%"_s, u"rm"_s, u"fehlt.txt"_s}, 1,
            u"Die Datei kann nicht gelöscht werden: fehlt.txt\nglimra-cli: Antwort des Servers: 550 "_s);
        row("get of a missing file", {u"%URL%"_s, u"get"_s, u"fehlt.txt"_s, u"-"_s}, 1,
            u"Datei nicht gefunden oder nicht lesbar: fehlt.txt"_s);
        row("rmdir of a full folder", {u"%URL%"_s, u"rmdir"_s, u"pub/voll"_s}, 1,
            u"Der Ordner kann nicht gelöscht werden: pub/voll"_s);
        row("missing start folder", {u"%URL%fehlt"_s, u"ls"_s}, 1, u"Ordner nicht gefunden: fehlt"_s);
        row("wrong password", {u"%WRONG%"_s, u"pwd"_s}, 1, u"Anmeldung abgelehnt."_s);
        row("no command", {u"%URL%"_s}, 2, u"Es fehlt der Befehl."_s);
        row("no server", {u"ls"_s}, 2, u"Es fehlt die Adresse des Servers"_s);
        row("unknown command", {u"%URL%"_s, u"cat"_s, u"a"_s}, 2, u"Unbekannter Befehl: cat"_s);
        row("unknown option", {u"--schnell"_s, u"%URL%"_s, u"ls"_s}, 2, u"Unbekannte Option: --schnell"_s);
        row("too many arguments", {u"%URL%"_s, u"rm"_s, u"a"_s, u"b"_s}, 2,
            u"Falsche Zahl von Argumenten. Aufruf: rm DATEI"_s);
        row("bad time difference", {u"--time-difference"_s, u"2h"_s, u"%URL%"_s, u"ls"_s}, 2,
            u"Ungültige Zeitdifferenz: 2h"_s);
        row("not an FTP address", {u"http://127.0.0.1/"_s, u"ls"_s}, 2,
            u"erwartet wird ftp://, ftps://, ftpes:// oder sftp://"_s);
        row("password missing", {u"ftp://glimra@127.0.0.1:21/"_s, u"ls"_s}, 2,
            u"Es fehlt Benutzername oder Kennwort; glimra-cli fragt nicht nach."_s);
        row("put of a missing local file", {u"%URL%"_s, u"put"_s, u"/nirgends/a.txt"_s}, 2,
            u"Datei nicht gefunden: /nirgends/a.txt"_s);
        row("connection file without a connection", {u"--connection"_s, u"%EMPTY%"_s, u"ls"_s}, 2,
            u"Die Verbindungsdatei enthält keine Verbindung"_s);
        row("connection refused", {u"%DEAD%"_s, u"ls"_s}, 3, u"Keine Verbindung zu 127.0.0.1:"_s);
        row("--continue with ls", {u"--continue"_s, u"%URL%"_s, u"ls"_s}, 2,
            u"--continue gilt nur für get und put."_s);
        row("--continue to standard output", {u"--continue"_s, u"%URL%"_s, u"get"_s, u"a"_s, u"-"_s}, 2,
            u"--continue braucht eine lokale Datei"_s);
        row("--continue with a folder tree", {u"--continue"_s, u"%URL%"_s, u"get"_s, u"-r"_s, u"a"_s}, 2,
            u"--continue gilt nur für einzelne Dateien"_s);
    }

    void exitCodes()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, exitCode);
        QFETCH(QString, message);
        const QString emptyFile = m_local.filePath(u"leer.glimra"_s);
        QVERIFY(WriteFileContent(emptyFile, "; nur ein Kommentar\r\n"));
        for (QString &argument : arguments) {
            argument.replace(u"%URL%"_s, Url(m_server));
            argument.replace(u"%WRONG%"_s, Url(m_server).replace(m_server.password(), u"falsch"_s));
            argument.replace(u"%DEAD%"_s, u"ftp://a:b@127.0.0.1:%1/"_s.arg(FreeLocalPort()));
            argument.replace(u"%EMPTY%"_s, emptyFile);
        }
        const CliResult result = RunCli(arguments);
        QVERIFY2(result.exitCode == exitCode, qPrintable(result.err));
        QVERIFY2(result.err.contains(message), qPrintable(result.err));
        QCOMPARE(result.exitCode == 2, result.err.contains(u"glimra-cli --help"_s));
    }

    // A download the server refuses neither empties an existing file nor
    // leaves an empty one behind; an empty remote file gives an empty one.
    void localFilesOfDownloads()
    {
        QVERIFY(m_server.addFile(u"pub/leer.txt"_s, QByteArray()));
        const QString kept = m_local.filePath(u"behalten.txt"_s);
        QVERIFY(WriteFileContent(kept, "alter Inhalt"));
        QCOMPARE(RunCli({Url(m_server), u"get"_s, u"fehlt.txt"_s, kept}).exitCode, 1);
        QCOMPARE(FileContent(kept), QByteArray("alter Inhalt"));
        QCOMPARE(RunCli({Url(m_server), u"get"_s, u"fehlt.txt"_s}, m_local.path()).exitCode, 1);
        QVERIFY(!QFileInfo::exists(m_local.filePath(u"fehlt.txt"_s)));

        CliResult result;
        RUN_OK(result, {Url(m_server), u"get"_s, u"pub/readme.txt"_s, kept});
        QCOMPARE(FileContent(kept), QByteArray("Hallo\r\n"));
        RUN_OK(result, {Url(m_server), u"get"_s, u"pub/leer.txt"_s, kept});
        QCOMPARE(FileContent(kept), QByteArray());
        RUN_OK(result, {Url(m_server), u"get"_s, u"pub/leer.txt"_s}, m_local.path());
        QVERIFY(QFileInfo(m_local.filePath(u"leer.txt"_s)).isFile());
    }

    // A transfer that breaks off leaves an existing file as it was; what
    // arrived stays beside it for --continue, and the run says where.
    void aBrokenDownloadKeepsTheLocalFile()
    {
        RealFtpServer server({});
        QVERIFY(server.addFile(u"gross.bin"_s, {}));
        QVERIFY(QFile::resize(server.rootDir() + u"/gross.bin"_s, 8LL << 30));
        START_OR_SKIP(server, RealFtpServer::Kind::Pyftpdlib);
        QTemporaryDir local;
        const QString kept = local.filePath(u"gross.bin"_s);
        QVERIFY(WriteFileContent(kept, "alter Inhalt"));

        QProcess cli;
        StartCli(cli, {Url(server), u"get"_s, u"gross.bin"_s, kept});
        QVERIFY(QTest::qWaitFor([&] { return LargestFileIn(local.path()) > (1 << 20); }, 20000));
        server.stop();
        QVERIFY(cli.waitForFinished(30000));
        QCOMPARE(cli.exitCode(), 3);
        QCOMPARE(FileContent(kept), QByteArray("alter Inhalt"));
        QCOMPARE(QDir(local.path()).entryList(QDir::Files | QDir::Hidden),
                 (QStringList{u"gross.bin"_s, u"gross.bin.glimra-part"_s}));
        const qint64 arrived = QFileInfo(kept + u".glimra-part"_s).size();
        QVERIFY(arrived > (1 << 20));
        const QString said = QString::fromUtf8(cli.readAllStandardError());
        QVERIFY2(said.contains(u"Die empfangenen %1 Byte bleiben in %2.glimra-part"_s.arg(arrived).arg(kept)),
                 qPrintable(said));
    }

    // The server's first transfer breaks off after 40 %; --continue sends
    // or fetches the rest, with REST, or where the server refuses REST, the
    // whole file (get) or the rest with APPE (put).
    void continuesACutTransfer_data()
    {
        QTest::addColumn<bool>("upload");
        QTest::addColumn<bool>("refuseRestart");
        QTest::addColumn<QString>("continuation");
        QTest::addColumn<QString>("notice");
        QTest::newRow("get") << false << false << u"RETR gross.bin"_s << QString();
        QTest::newRow("put") << true << false << u"STOR gross.bin"_s << QString();
        QTest::newRow("get, REST refused")
            << false << true << u"RETR gross.bin"_s << u"Der Server lehnt REST ab: die ganze Datei"_s;
        QTest::newRow("put, REST refused")
            << true << true << u"APPE gross.bin"_s << u"Der Server lehnt REST ab: der Rest wurde mit APPE"_s;
    }

    void continuesACutTransfer()
    {
        QFETCH(bool, upload);
        QFETCH(bool, refuseRestart);
        QFETCH(QString, continuation);
        QFETCH(QString, notice);
        const QByteArray file = RandomBytes(1000 * 1000, 3);
        const qint64 cut = file.size() * 4 / 10;
        RealFtpServer server({.cutFirstTransferAfter = cut, .refuseRestart = refuseRestart});
        const QString remote = server.rootDir() + u"/gross.bin"_s;
        if (!upload)
            QVERIFY(server.addFile(u"gross.bin"_s, file));
        START_OR_SKIP(server, RealFtpServer::Kind::Pyftpdlib);
        QTemporaryDir dir;
        const QString local = dir.filePath(u"gross.bin"_s);
        if (upload)
            QVERIFY(WriteFileContent(local, file));
        const QStringList transfer = upload ? QStringList{u"put"_s, local, u"gross.bin"_s}
                                            : QStringList{u"get"_s, u"gross.bin"_s, local};

        QVERIFY(RunCli(QStringList{Url(server)} + transfer).exitCode != 0);
        QCOMPARE(QFileInfo(upload ? remote : local + u".glimra-part"_s).size(), cut);
        server.clearTranscript();
        CliResult result;
        RUN_OK(result, QStringList{u"--continue"_s, Url(server)} + transfer);
        QCOMPARE(FileContent(upload ? remote : local), file);
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{u"gross.bin"_s});
        const QStringList commands = server.commands();
        QVERIFY2(commands.contains(u"REST %1"_s.arg(cut)), qPrintable(commands.join(u" | "_s)));
        QVERIFY2(commands.contains(continuation, Qt::CaseInsensitive), qPrintable(commands.join(u" | "_s)));
        QVERIFY2(result.err.contains(notice), qPrintable(result.err));
    }

    // What --continue finds may not belong to the server's file: a larger
    // local file (get) or a larger remote one (put) means it changed, and
    // the whole file goes; nothing found means a plain transfer.
    void continueStartsOverWhatChanged_data()
    {
        QTest::addColumn<bool>("upload");
        QTest::addColumn<int>("otherSize"); // of the file on the other side; -1 none
        QTest::addColumn<QString>("notice");
        const QString changed = u"wird ganz übertragen: die Quelle (2000 Byte) ist kleiner"_s;
        QTest::newRow("get, local file larger") << false << 3000 << changed;
        QTest::newRow("put, remote file larger") << true << 3000 << changed;
        QTest::newRow("get, nothing local") << false << -1 << QString();
        QTest::newRow("put, nothing remote") << true << -1 << QString();
    }

    void continueStartsOverWhatChanged()
    {
        QFETCH(bool, upload);
        QFETCH(int, otherSize);
        QFETCH(QString, notice);
        const QByteArray file = RandomBytes(2000, 9);
        QTemporaryDir dir;
        const QString local = dir.filePath(u"datei.bin"_s);
        const QString remoteName = u"pub/datei%1%2.bin"_s.arg(int(upload)).arg(otherSize);
        const QString remote = m_server.rootDir() + u'/' + remoteName;
        QVERIFY(WriteFileContent(upload ? local : remote, file));
        if (otherSize >= 0)
            QVERIFY(WriteFileContent(upload ? remote : local, RandomBytes(otherSize, 10)));
        m_server.clearTranscript();
        CliResult result;
        if (upload)
            RUN_OK(result, {u"--continue"_s, Url(m_server), u"put"_s, local, remoteName});
        else
            RUN_OK(result, {u"--continue"_s, Url(m_server), u"get"_s, remoteName, local});
        QCOMPARE(FileContent(upload ? remote : local), file);
        QVERIFY(!m_server.commands().join(u'\n').contains(u"REST"_s));
        if (notice.isEmpty())
            QVERIFY2(result.err.isEmpty(), qPrintable(result.err));
        else
            QVERIFY2(result.err.contains(notice), qPrintable(result.err));
    }

    // vsftpd takes any password, so short ones that also occur in the
    // command itself can be tried too.
    void logHidesThePassword_data()
    {
        QTest::addColumn<RealFtpServer::Kind>("kind");
        QTest::addColumn<QString>("password"); // empty: the server's own
        QTest::newRow("pyftpdlib") << RealFtpServer::Kind::Pyftpdlib << QString();
        QTest::newRow("one letter of the log text") << RealFtpServer::Kind::Vsftpd << u"e"_s;
        QTest::newRow("the command word") << RealFtpServer::Kind::Vsftpd << u"PASS"_s;
    }

    void logHidesThePassword()
    {
        QFETCH(RealFtpServer::Kind, kind);
        QFETCH(QString, password);
        RealFtpServer server({kind});
        START_OR_SKIP(server, kind);
        QString url = Url(server);
        if (!password.isEmpty())
            url.replace(u':' + server.password() + u'@', u':' + password + u'@');
        CliResult result;
        RUN_OK(result, {u"--log"_s, url, u"pwd"_s});
        QVERIFY2(result.err.contains(u"Gesendet: USER %1<EOL>\nErh.: 331 "_s.arg(server.user())),
                 qPrintable(result.err));
        QVERIFY2(result.err.contains(u"\nGesendet: PASS (HIDDEN)<EOL>\nErh.: 230 "_s),
                 qPrintable(result.err));
        QCOMPARE(OutputLines(result), QStringList{u"/"_s});
    }

    void timeCorrection_data()
    {
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<QString>("timeZone");
        QTest::addColumn<QString>("shown"); // hh:mm:ss of 2020-05-17 10:20:30 UTC as listed
        QTest::newRow("automatic, UTC") << QStringList() << u"UTC"_s << u"10:20:30"_s;
        QTest::newRow("automatic, Berlin in summer") << QStringList() << u"Europe/Berlin"_s << u"12:20:30"_s;
        QTest::newRow("none") << QStringList{u"--no-time-correction"_s} << u"Europe/Berlin"_s
                              << u"10:20:30"_s;
        QTest::newRow("two hours later")
            << QStringList{u"--time-difference"_s, u"+02:00"_s} << u"UTC"_s << u"12:20:30"_s;
        QTest::newRow("90 minutes earlier")
            << QStringList{u"--time-difference=-01:30"_s} << u"UTC"_s << u"08:50:30"_s;
    }

    void timeCorrection()
    {
        QFETCH(QStringList, options);
        QFETCH(QString, timeZone);
        QFETCH(QString, shown);
        const QString path = m_server.rootDir() + u"/zeit/stempel.txt"_s;
        QVERIFY(m_server.addFile(u"zeit/stempel.txt"_s, "12345"));
        QVERIFY(SetModified(path, QDateTime(QDate(2020, 5, 17), QTime(10, 20, 30), QTimeZone::utc())));
        m_server.clearTranscript();

        CliResult result;
        RUN_OK(result, options + QStringList{u"--mlsd"_s, Url(m_server, u"/zeit"_s), u"ls"_s},
               QDir::tempPath(), timeZone);
        const QTime time = QTime::fromString(shown, u"HH:mm:ss"_s);
        const QString dateText =
            FormatDateText(DateTimeParts{2020, 5, 17, time.hour(), time.minute(), time.second()});
        QCOMPARE(OutputLines(result), QStringList{u"-\t5\t%1\tstempel.txt"_s.arg(dateText)});
        QVERIFY(Commands(m_server).contains(u"MLSD"_s));
    }

    // get -r and put -r: a tree of folders down with its time stamps and up
    // again, byte for byte, with four connections and with one; over TLS,
    // implicit or explicit, every extra connection resumes its own session
    // on its data connections.
    void folderTrees_data()
    {
        QTest::addColumn<RealFtpServer::Kind>("kind");
        QTest::addColumn<QString>("scheme");
        QTest::addColumn<int>("parallel");
        QTest::newRow("pyftpdlib, 4") << RealFtpServer::Kind::Pyftpdlib << u"ftp"_s << 4;
        QTest::newRow("pyftpdlib, 1") << RealFtpServer::Kind::Pyftpdlib << u"ftp"_s << 1;
        QTest::newRow("vsftpd, 4") << RealFtpServer::Kind::Vsftpd << u"ftp"_s << 4;
        QTest::newRow("vsftpd ftps, 4") << RealFtpServer::Kind::Vsftpd << u"ftps"_s << 4;
        QTest::newRow("vsftpd ftpes, 4") << RealFtpServer::Kind::Vsftpd << u"ftpes"_s << 4;
    }

    void folderTrees()
    {
        QFETCH(RealFtpServer::Kind, kind);
        QFETCH(QString, scheme);
        QFETCH(int, parallel);
        RealFtpServer::Options options =
            scheme == u"ftps"_s ? ImplicitTls(kind) : RealFtpServer::Options{kind};
        options.explicitTls = scheme == u"ftpes"_s;
        QMap<QString, QDateTime> files;
        // Within the last months, so that LIST names the time of day too.
        QDateTime first = QDateTime::currentDateTimeUtc().addDays(-5);
        first.setTime(QTime(first.time().hour(), 0));
        for (int index = 0; index < 40; ++index)
            files.insert(u"baum/o%1/u%2/d%3.bin"_s.arg(index % 3).arg(index % 2).arg(index),
                         first.addSecs(index * 60));
        options.files.insert(u"baum/leer/"_s, {});
        for (auto file = files.begin(); file != files.end(); ++file)
            options.files.insert(file.key(), RandomBytes(int(file.value().toSecsSinceEpoch() % 9000), 3));
        RealFtpServer server(options);
        for (auto file = files.begin(); file != files.end(); ++file)
            QVERIFY(SetModified(server.rootDir() + u'/' + file.key(), file.value()));
        START_OR_SKIP(server, kind);
        QStringList url{Url(server, u"/"_s, scheme), u"--parallel"_s, QString::number(parallel)};
        if (scheme != u"ftp"_s)
            url << u"--cacert"_s << server.certificateFile();
        QTemporaryDir local;

        CliResult result;
        RUN_OK(result, url + QStringList{u"get"_s, u"-r"_s, u"baum"_s, u"unten"_s}, local.path());
        for (auto file = files.begin(); file != files.end(); ++file) {
            const QString path = local.filePath(u"unten"_s + file.key().mid(4));
            QCOMPARE(FileContent(path), options.files[file.key()]);
            QCOMPARE(QFileInfo(path).lastModified().toUTC(), file.value());
        }
        QVERIFY(QFileInfo(local.filePath(u"unten/leer"_s)).isDir());
        QCOMPARE(Commands(server).count(u"USER"_s), parallel == 1 ? 1 : 1 + parallel);
        QCOMPARE(Commands(server).count(u"SIZE"_s), 0);
        // Each of the eleven folders entered once, and checked with PWD
        // that it is the folder asked for.
        QCOMPARE(Commands(server).count(u"CWD"_s), 11);
        QCOMPARE(Commands(server).count(u"PWD"_s), 11);

        RUN_OK(result, url + QStringList{u"put"_s, u"-r"_s, u"unten"_s, u"oben"_s}, local.path());
        for (auto file = files.begin(); file != files.end(); ++file)
            QCOMPARE(FileContent(server.rootDir() + u"/oben"_s + file.key().mid(4)),
                     options.files[file.key()]);
        QVERIFY(QFileInfo(server.rootDir() + u"/oben/leer"_s).isDir());
    }

    // put -r walks the local tree as the window's upload does: a link to a
    // file sends the file, a link to a folder the folder, and a link back
    // to a folder being walked is not followed. The same with one
    // connection and with four, and remote folders that are already there
    // are filled, not refused.
    void linksInAnUploadedTree_data()
    {
        QTest::addColumn<int>("parallel");
        QTest::addColumn<bool>("folderExists");
        QTest::newRow("1 connection") << 1 << false;
        QTest::newRow("4 connections") << 4 << false;
        QTest::newRow("4 connections, the folders are there") << 4 << true;
    }

    void linksInAnUploadedTree()
    {
        QFETCH(int, parallel);
        QFETCH(bool, folderExists);
        RealFtpServer::Options options{RealFtpServer::Kind::Pyftpdlib};
        // Both folders of the tree are there too: whichever the walk enters
        // second, it is found in the listing again after the first.
        if (folderExists) {
            options.files.insert(u"hoch/alt.txt"_s, "alt");
            options.files.insert(u"hoch/sub/"_s, {});
            options.files.insert(u"hoch/zu-sub/"_s, {});
        }
        RealFtpServer server(options);
        START_OR_SKIP(server, RealFtpServer::Kind::Pyftpdlib);
        QTemporaryDir local;
        QVERIFY(QDir(local.path()).mkpath(u"baum/sub"_s));
        QVERIFY(WriteFileContent(local.filePath(u"baum/a.txt"_s), "a"));
        QVERIFY(WriteFileContent(local.filePath(u"baum/sub/b.txt"_s), "b"));
        QVERIFY(QFile::link(u"a.txt"_s, local.filePath(u"baum/zu-a.txt"_s)));
        QVERIFY(QFile::link(u"sub"_s, local.filePath(u"baum/zu-sub"_s)));
        QVERIFY(QFile::link(u".."_s, local.filePath(u"baum/sub/hoch"_s)));

        CliResult result;
        RUN_OK(result,
               {Url(server), u"--parallel"_s, QString::number(parallel), u"put"_s, u"-r"_s, u"baum"_s,
                u"hoch"_s},
               local.path());

        QMap<QString, QByteArray> expected{{u"a.txt"_s, "a"},  {u"zu-a.txt"_s, "a"},
                                           {u"sub/"_s, {}},    {u"sub/b.txt"_s, "b"},
                                           {u"zu-sub/"_s, {}}, {u"zu-sub/b.txt"_s, "b"}};
        if (folderExists)
            expected.insert(u"alt.txt"_s, "alt");
        QCOMPARE(TreeOf(server.rootDir() + u"/hoch"_s), expected);
    }

    // A file is kept only as the server gave it: a transfer that ended
    // early, a server that takes REST and sends from byte 0, listings that
    // give every file the size 0, and a folder that holds a file under the
    // part name of another. With one connection and with four.
    void filesArriveAsTheServerHasThem_data()
    {
        QTest::addColumn<QString>("server"); // what the server does wrong
        QTest::addColumn<int>("parallel");
        QTest::addColumn<int>("exitCode");
        for (int parallel : {1, 4}) {
            const auto row = [parallel](const char *name) -> QTestData & {
                return QTest::addRow("%s, %d", name, parallel) << QString::fromLatin1(name) << parallel;
            };
            row("226 after 40 %") << 3;
            row("REST taken, sent from 0") << 0;
            row("every size 0") << 0;
            row("a file under the part name") << 0;
        }
    }

    void filesArriveAsTheServerHasThem()
    {
        QFETCH(QString, server);
        QFETCH(int, parallel);
        QFETCH(int, exitCode);
        RealFtpServer::Options options;
        options.cutDownloadsReply = server == u"226 after 40 %"_s ? 226 : 0;
        options.ignoreRestart = server == u"REST taken, sent from 0"_s;
        options.cutFirstTransferAfter = options.ignoreRestart ? 5000 : 0;
        options.zeroSizes = server == u"every size 0"_s;
        const QByteArray content = RandomBytes(20000, 7);
        options.files = {{u"baum/f"_s, content},
                         {u"baum/f.glimra-part"_s, RandomBytes(600, 8)},
                         {u"baum/g.txt"_s, "kurz"}};
        RealFtpServer ftp(options);
        START_OR_SKIP(ftp, RealFtpServer::Kind::Pyftpdlib);
        QTemporaryDir local;
        QVERIFY(QDir().mkpath(local.filePath(u"unten"_s)));
        QVERIFY(WriteFileContent(local.filePath(u"unten/f"_s), "alter Inhalt"));
        const QStringList url{Url(ftp), u"--parallel"_s, QString::number(parallel)};

        if (options.ignoreRestart) {
            // The first transfer breaks off; --continue asks for the rest.
            QVERIFY(RunCli(url + QStringList{u"get"_s, u"baum/f"_s, u"unten/f"_s}, local.path()).exitCode !=
                    0);
            const CliResult result =
                RunCli(QStringList{u"--continue"_s} + url + QStringList{u"get"_s, u"baum/f"_s, u"unten/f"_s},
                       local.path());
            QCOMPARE(result.exitCode, exitCode);
            QVERIFY2(result.err.contains(u"nicht ab Byte 5000 gesendet"_s), qPrintable(result.err));
            QCOMPARE(FileContent(local.filePath(u"unten/f"_s)), content);
            return;
        }
        const CliResult single = RunCli(url + QStringList{u"get"_s, u"baum/f"_s, u"unten/f"_s}, local.path());
        QCOMPARE(single.exitCode, exitCode);
        const CliResult tree =
            RunCli(url + QStringList{u"get"_s, u"-r"_s, u"baum"_s, u"unten"_s}, local.path());
        QCOMPARE(tree.exitCode, exitCode);
        if (exitCode != 0) {
            // The older copy stays as it was; the run says why.
            QVERIFY2(single.err.contains(u"kam unvollständig an (8000 von 20000 Bytes)"_s),
                     qPrintable(single.err));
            QCOMPARE(FileContent(local.filePath(u"unten/f"_s)), QByteArray("alter Inhalt"));
            return;
        }
        for (auto file = options.files.begin(); file != options.files.end(); ++file)
            QCOMPARE(FileContent(local.filePath(u"unten"_s + file.key().mid(4))), file.value());
        QCOMPARE(QDir(local.filePath(u"unten"_s)).entryList(QDir::Files | QDir::Hidden).size(), 3);
    }

    // The local folder of "get -r" without a name comes from the server's
    // name for the folder; one that would lead out of the current folder is
    // refused, and nothing is written.
    void localNamesFromTheServerStayInside_data()
    {
        QTest::addColumn<QByteArray>("pwd");
        QTest::newRow("/..") << QByteArray("/..");
        QTest::newRow("/t/..") << QByteArray("/t/..");
        QTest::newRow("/") << QByteArray("/");
    }

    void localNamesFromTheServerStayInside()
    {
        QFETCH(QByteArray, pwd);
        ScriptedServer server;
        server.reply("220 ready").answer("331 Passwort?").answer("230 Angemeldet");
        server.answer("200 TYPE I").answer("215 UNIX Type: L8").answer("200 TYPE A");
        server.answer("500 HELP?").answer("500 FEAT?");
        server.answer("250 Ok").answer("257 \"" + pwd + "\" is the current directory").answer("221 Bye");
        QVERIFY(server.start());
        QTemporaryDir parent;
        QVERIFY(QDir().mkpath(parent.filePath(u"hier"_s)));
        const CliResult result =
            RunCli({u"ftp://u:p@127.0.0.1:%1/"_s.arg(server.port()), u"get"_s, u"-r"_s, u"t"_s},
                   parent.filePath(u"hier"_s));
        QCOMPARE(result.exitCode, 2);
        QVERIFY2(result.err.contains(u"bitte LOKAL angeben"_s), qPrintable(result.err));
        QCOMPARE(QDir(parent.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
                 QStringList{u"hier"_s});
        QVERIFY(QDir(parent.filePath(u"hier"_s)).isEmpty());
    }

    // pyftpdlib lists a link to a folder as a folder: a link back up ends
    // the walk there instead of filling the disk.
    void linkLoopsEndTheWalk_data()
    {
        QTest::addColumn<int>("parallel");
        QTest::newRow("1") << 1;
        QTest::newRow("4") << 4;
    }

    void linkLoopsEndTheWalk()
    {
        QFETCH(int, parallel);
        RealFtpServer server({.files = {{u"baum/a/datei.txt"_s, "Inhalt"}}});
        QVERIFY(QFile::link(u".."_s, server.rootDir() + u"/baum/a/hoch"_s));
        QVERIFY(QFile::link(u"."_s, server.rootDir() + u"/baum/kreis"_s));
        START_OR_SKIP(server, RealFtpServer::Kind::Pyftpdlib);
        QTemporaryDir local;
        CliResult result;
        RUN_OK(result,
               {Url(server), u"--parallel"_s, QString::number(parallel), u"get"_s, u"-r"_s, u"baum"_s},
               local.path());
        QCOMPARE(TreeOf(local.path()),
                 (QMap<QString, QByteArray>{
                     {u"baum/"_s, {}}, {u"baum/a/"_s, {}}, {u"baum/a/datei.txt"_s, "Inhalt"}}));
        QVERIFY2(result.err.contains(u"Ordner übersprungen"_s), qPrintable(result.err));
    }

    void namesAsTheirBytes_data()
    {
        QTest::addColumn<RealFtpServer::Kind>("kind");
        QTest::addColumn<bool>("inTheUrl");
        QTest::newRow("vsftpd, URL") << RealFtpServer::Kind::Vsftpd << true;
        QTest::newRow("vsftpd, argument") << RealFtpServer::Kind::Vsftpd << false;
        QTest::newRow("pure-ftpd, URL") << RealFtpServer::Kind::PureFtpd << true;
        QTest::newRow("pure-ftpd, argument") << RealFtpServer::Kind::PureFtpd << false;
    }

    // Neither server announces UTF8, yet both store the UTF-8 names they are
    // sent; a URL's percent-escapes are those bytes.
    void namesAsTheirBytes()
    {
        QFETCH(RealFtpServer::Kind, kind);
        QFETCH(bool, inTheUrl);
        RealFtpServer server({kind});
        QVERIFY(server.addFile(u"Übersicht/Größe.txt"_s, "Inhalt mit Umlauten"));
        START_OR_SKIP(server, kind);
        const QString url = Url(server, inTheUrl ? u"/%C3%9Cbersicht/"_s : u"/"_s);
        const QString folder = inTheUrl ? QString() : u"Übersicht"_s;
        const QString file = inTheUrl ? u"Größe.txt"_s : u"Übersicht/Größe.txt"_s;
        QTemporaryDir local;

        CliResult result;
        RUN_OK(result, folder.isEmpty() ? QStringList{url, u"ls"_s} : QStringList{url, u"ls"_s, folder});
        QCOMPARE(OutputLines(result).size(), 1);
        QVERIFY2(OutputLines(result).first().endsWith(u"\tGröße.txt"_s), result.out.constData());
        RUN_OK(result, {url, u"get"_s, file}, local.path());
        QCOMPARE(FileContent(local.filePath(u"Größe.txt"_s)), QByteArray("Inhalt mit Umlauten"));
    }

    // Escapes that are no UTF-8 reach the server as those very bytes.
    void urlPathBytesThatAreNoUtf8()
    {
        ScriptedServer server;
        server.reply("220 ready").answer("331 Passwort?").answer("230 Angemeldet");
        server.answer("200 TYPE I").answer("215 UNIX Type: L8").answer("200 TYPE A");
        server.answer("500 HELP?").answer("500 FEAT?");
        server.answer("250 Ok")
            .answer("257 \"/\xdc"
                    "bersicht/\xff\" is the current directory")
            .answer("221 Bye");
        QVERIFY(server.start());
        const QString url = u"ftp://u:p@127.0.0.1:%1/%DCbersicht/%FF"_s.arg(server.port());
        CliResult result;
        RUN_OK(result, {url, u"pwd"_s});
        QCOMPARE(server.rawTranscript().value(7), QByteArray("CWD \xdc"
                                                             "bersicht/\xff"));
    }

    void pureFtpdListsWithMlsd_data()
    {
        QTest::addColumn<bool>("mlsd");
        QTest::newRow("LIST") << false;
        QTest::newRow("--mlsd") << true;
    }

    // pure-ftpd names MLSD only in FEAT; its LIST shows no seconds, MLSD does.
    void pureFtpdListsWithMlsd()
    {
        QFETCH(bool, mlsd);
        RealFtpServer server({RealFtpServer::Kind::PureFtpd});
        QVERIFY(server.addFile(u"stempel.txt"_s, "12345"));
        QVERIFY(SetModified(server.rootDir() + u"/stempel.txt"_s,
                            QDateTime(QDate(2020, 5, 17), QTime(10, 20, 30), QTimeZone::utc())));
        START_OR_SKIP(server, RealFtpServer::Kind::PureFtpd);
        const QStringList options = mlsd ? QStringList{u"--mlsd"_s} : QStringList();

        CliResult result;
        RUN_OK(result, options + QStringList{u"--log"_s, Url(server), u"ls"_s});
        const QString exact = FormatDateText(DateTimeParts{2020, 5, 17, 10, 20, 30});
        QCOMPARE(OutputLines(result).value(0) == u"-\t5\t%1\tstempel.txt"_s.arg(exact), mlsd);
        QVERIFY2(result.err.contains(u"Gesendet: MLSD"_s) == mlsd, qPrintable(result.err));
    }

private:
    QTemporaryDir m_local;
    RealFtpServer m_server{{RealFtpServer::Kind::Pyftpdlib}};
};

QTEST_GUILESS_MAIN(GlimraCliTest)
#include "test_glimracli.moc"
