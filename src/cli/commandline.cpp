#include "commandline.h"

#include "clifailure.h"
#include "commands.h"

#include <QRegularExpression>

#include <utility>

using namespace Qt::StringLiterals;

namespace {

[[noreturn]] void UsageError(const QString &message)
{
    throw CliFailure{kExitUsage, message};
}

bool CommandLine::*FlagMember(QStringView name)
{
    static const std::pair<QLatin1StringView, bool CommandLine::*> flags[] = {
        {"--active"_L1, &CommandLine::active},
        {"--mlsd"_L1, &CommandLine::mlsd},
        {"--raw"_L1, &CommandLine::raw},
        {"--log"_L1, &CommandLine::log},
        {"--no-time-correction"_L1, &CommandLine::noTimeCorrection},
        {"--insecure"_L1, &CommandLine::insecure},
        {"--accept-new-host-key"_L1, &CommandLine::acceptNewHostKey},
        {"--recursive"_L1, &CommandLine::recursive},
        {"-r"_L1, &CommandLine::recursive},
        {"--continue"_L1, &CommandLine::continueTransfer},
        {"--help"_L1, &CommandLine::help},
        {"-h"_L1, &CommandLine::help},
    };
    for (const auto &[flag, member] : flags) {
        if (name == flag)
            return member;
    }
    return nullptr;
}

bool TakesValue(QStringView name)
{
    return name == "--connection"_L1 || name == "--cacert"_L1 || name == "--time-difference"_L1 ||
           name == "--parallel"_L1 || name == "--known-hosts"_L1 || name == "--identity"_L1;
}

TimeShift ParseTimeShift(const QString &text)
{
    static const QRegularExpression pattern(u"^([+-]?)(\\d{1,2}):(\\d{2})$"_s);
    const QRegularExpressionMatch match = pattern.match(text);
    const QTime difference =
        match.hasMatch() ? QTime(match.captured(2).toInt(), match.captured(3).toInt()) : QTime();
    if (!difference.isValid())
        UsageError(u"Ungültige Zeitdifferenz: %1 (erwartet wird [+-]HH:MM)."_s.arg(text));
    return {match.captured(1) == u"-"_s ? -1 : 1, difference};
}

int ParseParallel(const QString &text)
{
    bool ok = false;
    const int connections = text.toInt(&ok);
    if (!ok || connections < 1 || connections > CommandLine::kMaxParallel)
        UsageError(u"Ungültige Zahl von Verbindungen: %1 (erlaubt sind 1 bis %2)."_s.arg(text).arg(
            CommandLine::kMaxParallel));
    return connections;
}

void SetValue(CommandLine &line, QStringView name, const QString &value)
{
    if (name == "--connection"_L1)
        line.connectionFile = value;
    else if (name == "--cacert"_L1)
        line.caCertificateFile = value;
    else if (name == "--parallel"_L1)
        line.parallel = ParseParallel(value);
    else if (name == "--known-hosts"_L1)
        line.knownHostsFile = value;
    else if (name == "--identity"_L1)
        line.identityFile = value;
    else
        line.timeShift = ParseTimeShift(value);
}

// Takes the options out of the arguments; the rest, in order, is returned.
QStringList TakeOptions(CommandLine &line, const QStringList &arguments)
{
    QStringList positional;
    bool optionsEnded = false;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString &argument = arguments[i];
        if (optionsEnded || !argument.startsWith(u'-') || argument == u"-"_s) {
            positional.append(argument);
            continue;
        }
        if (argument == u"--"_s) {
            optionsEnded = true;
            continue;
        }
        const qsizetype equals = argument.indexOf(u'=');
        const QString name = argument.left(equals);
        if (bool CommandLine::*flag = FlagMember(name)) {
            if (equals >= 0)
                UsageError(u"Die Option %1 nimmt keinen Wert."_s.arg(name));
            line.*flag = true;
            continue;
        }
        if (!TakesValue(name))
            UsageError(u"Unbekannte Option: %1"_s.arg(name));
        if (equals >= 0)
            SetValue(line, name, argument.mid(equals + 1));
        else if (i + 1 < arguments.size())
            SetValue(line, name, arguments[++i]);
        else
            UsageError(u"Die Option %1 braucht einen Wert."_s.arg(name));
    }
    return positional;
}

void TakeCommand(CommandLine &line, QStringList positional)
{
    if (line.connectionFile.isEmpty()) {
        if (positional.isEmpty() || !positional.first().contains(u"://"_s))
            UsageError(u"Es fehlt die Adresse des Servers (ftp://...) oder --connection DATEI."_s);
        line.url = positional.takeFirst();
    }
    if (positional.isEmpty())
        UsageError(u"Es fehlt der Befehl."_s);
    const QString name = positional.takeFirst();
    line.command = FindCommand(name);
    if (!line.command)
        UsageError(u"Unbekannter Befehl: %1"_s.arg(name));
    if (positional.size() < line.command->minArguments || positional.size() > line.command->maxArguments)
        UsageError(u"Falsche Zahl von Argumenten. Aufruf: %1"_s.arg(line.command->synopsis));
    line.arguments = positional;
}

} // namespace

CommandLine ParseCommandLine(const QStringList &arguments)
{
    CommandLine line;
    const QStringList positional = TakeOptions(line, arguments);
    if (line.help)
        return line;
    TakeCommand(line, positional);
    if (line.noTimeCorrection && line.timeShift)
        UsageError(u"--no-time-correction und --time-difference schließen sich aus."_s);
    if (line.continueTransfer && line.command->name != u"get" && line.command->name != u"put")
        UsageError(u"--continue gilt nur für get und put."_s);
    if (line.continueTransfer && line.command->name == u"get" && line.arguments.value(1) == u"-"_s)
        UsageError(u"--continue braucht eine lokale Datei, nicht die Standardausgabe."_s);
    // A folder tree is moved file by file anew; nothing in it is continued.
    if (line.continueTransfer && line.recursive)
        UsageError(u"--continue gilt nur für einzelne Dateien, nicht mit -r."_s);
    return line;
}

QString HelpText()
{
    // A synopsis too long for its column puts the description on a line of its own.
    constexpr int kColumn = 24;
    QString commands;
    for (const CliCommand &command : Commands()) {
        const QString synopsis = command.synopsis.toString();
        const QString padded = synopsis.size() < kColumn ? synopsis.leftJustified(kColumn)
                                                         : synopsis + u'\n' + QString(kColumn + 2, u' ');
        commands += u"  "_s + padded + command.description.toString() + u'\n';
    }
    return uR"(Aufruf: glimra-cli [Optionen] (URL | --connection DATEI.glimra) BEFEHL [ARGUMENTE]
       glimra-cli search [Optionen] PFAD...   (gespeicherte Verbindungen durchsuchen,
                                               siehe glimra-cli search --help)

URL: ftp://benutzer:kennwort@host:port/ordner, ftps://... für TLS ab dem
ersten Byte (Port 990) oder ftpes://... für TLS nach AUTH TLS (Port 21); eine
IPv6-Adresse steht in eckigen Klammern: ftp://[::1]:2121/. Ohne Benutzer wird
anonym angemeldet. Sonderzeichen in Benutzer, Kennwort und Pfad werden als %XX
geschrieben; die Bytes des Pfads gehen so an den Server. Der Pfad ist der
Ordner (vom Anmeldeordner aus), in den zuerst gewechselt wird; %2F am Anfang
macht ihn absolut.

sftp://benutzer:kennwort@host:port/pfad spricht SFTP über SSH (Port 22). Der
Pfad ist absolut; ~/ am Anfang beginnt im Anmeldeordner. Angemeldet wird über
den SSH-Agenten, den Schlüssel von --identity oder das Kennwort. Der Schlüssel
des Servers muss in ~/.ssh/known_hosts (oder der Datei von --known-hosts)
stehen; ein unbekannter wird nur mit --accept-new-host-key angenommen (und mit
--known-hosts dort eingetragen).

Befehle:
)"_s + commands +
           uR"(
Optionen:
  --connection DATEI      Verbindung aus einer .glimra-Datei (erster Abschnitt, ohne SSL)
  --active                aktive Datenverbindungen (PORT, EPRT) statt passiver (EPSV, PASV)
  --mlsd                  mit MLSD auflisten, wenn der Server es anbietet
  --raw                   ls: die Zeilen so ausgeben, wie der Server sie schickt
  --no-time-correction    Zeitstempel so zeigen, wie der Server sie nennt
  --time-difference [+-]HH:MM
                          Zeitstempel um diese Differenz verschieben
                          (ohne beides gelten sie als UTC und werden in Ortszeit gezeigt)
  --log                   Sitzungsprotokoll auf stderr (Kennwörter verborgen)
  --cacert DATEI          diesem Stammzertifikat zusätzlich vertrauen
  --insecure              ein nicht überprüfbares Zertifikat dennoch annehmen
  --known-hosts DATEI     SFTP: bekannte Serverschlüssel aus dieser Datei statt
                          aus ~/.ssh/known_hosts
  --identity DATEI        SFTP: mit diesem privaten Schlüssel anmelden
  --accept-new-host-key   SFTP: einen unbekannten Serverschlüssel annehmen, mit
                          --known-hosts auch eintragen (ein geänderter wird
                          immer abgelehnt)
  -r, --recursive         get, put: einen ganzen Ordner samt Unterordnern übertragen
  --parallel N            -r: so viele Verbindungen übertragen die Dateien zugleich
                          (1 bis 10, sonst 4; 1: nacheinander über die eine Sitzung)
  --continue              get, put: fortsetzen, was eine abgebrochene Übertragung
                          hinterließ (mit REST; lehnt der Server das ab, wird die
                          Datei ganz übertragen, beim Hochladen erst mit APPE)
  -h, --help              diese Hilfe
  --version               die Version von glimra-cli

Rückgabewerte: 0 erledigt, 1 vom Server abgelehnt, 2 Aufruffehler (auch eine
lokale Datei, die sich nicht lesen oder anlegen lässt, und ein unbekannter
Serverschlüssel), 3 Netzwerk-, TLS-, SSH- oder Übertragungsfehler.
)"_s;
}
