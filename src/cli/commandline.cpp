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
        {"--recursive"_L1, &CommandLine::recursive},
        {"-r"_L1, &CommandLine::recursive},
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
           name == "--parallel"_L1;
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
    return line;
}

QString HelpText()
{
    QString commands;
    for (const CliCommand &command : Commands())
        commands += u"  %1%2\n"_s.arg(command.synopsis, -24).arg(command.description);
    return uR"(Aufruf: glimra-cli [Optionen] (URL | --connection DATEI.glimra) BEFEHL [ARGUMENTE]
       glimra-cli search [Optionen] PFAD...   (gespeicherte Verbindungen durchsuchen,
                                               siehe glimra-cli search --help)

URL: ftp://benutzer:kennwort@host:port/ordner, oder ftps://... für TLS ab dem
ersten Byte (Port 990). Ohne Benutzer wird anonym angemeldet. Sonderzeichen in
Benutzer, Kennwort und Pfad werden als %XX geschrieben. Der Pfad ist der Ordner
(vom Anmeldeordner aus), in den zuerst gewechselt wird; %2F am Anfang macht ihn
absolut.

Befehle:
)"_s + commands +
           uR"(
Optionen:
  --connection DATEI      Verbindung aus einer .glimra-Datei (erster Abschnitt, ohne SSL)
  --active                aktive Datenverbindungen (PORT) statt passiver (PASV)
  --mlsd                  mit MLSD auflisten, wenn der Server es anbietet
  --raw                   ls: die Zeilen so ausgeben, wie der Server sie schickt
  --no-time-correction    Zeitstempel so zeigen, wie der Server sie nennt
  --time-difference [+-]HH:MM
                          Zeitstempel um diese Differenz verschieben
                          (ohne beides gelten sie als UTC und werden in Ortszeit gezeigt)
  --log                   Sitzungsprotokoll auf stderr (Kennwörter verborgen)
  --cacert DATEI          diesem Stammzertifikat zusätzlich vertrauen
  --insecure              ein nicht überprüfbares Zertifikat dennoch annehmen
  -r, --recursive         get, put: einen ganzen Ordner samt Unterordnern übertragen
  --parallel N            -r: so viele Verbindungen übertragen die Dateien zugleich
                          (1 bis 10, sonst 4; 1: nacheinander über die eine Sitzung)
  -h, --help              diese Hilfe

Rückgabewerte: 0 erledigt, 1 vom Server abgelehnt, 2 Aufruffehler (auch eine
lokale Datei, die sich nicht lesen oder anlegen lässt), 3 Netzwerk-, TLS- oder
Übertragungsfehler.
)"_s;
}
