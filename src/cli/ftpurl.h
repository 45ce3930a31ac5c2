#pragma once

#include <QString>

// The server part of the command line: ftp://user:password@host:port/folder,
// or ftps:// for TLS from the first byte. User, password and path are
// percent-decoded; without a user the login is anonymous.
struct FtpUrl {
    bool implicitTls = false;
    QString host;
    int port = 21;
    QString user;
    QString password;
    // Where to change to after the login, relative to the login folder
    // unless it begins with "/" (written %2F in the URL); empty for none.
    QString folder;

    // Throws CliFailure (kExitUsage) for anything that is no FTP address.
    static FtpUrl Parse(const QString &text);
};
