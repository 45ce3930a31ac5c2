#pragma once

#include <QString>

// The server part of the command line: ftp://user:password@host:port/folder,
// ftps:// for TLS from the first byte or ftpes:// for AUTH TLS on the plain
// port, sftp:// for SFTP; an IPv6 host is written in brackets. User, password
// and path are percent-decoded; without a user the login is anonymous (for
// SFTP: the local user's).
struct FtpUrl {
    bool sftp = false;
    bool implicitTls = false;
    bool explicitTls = false;
    QString host;
    int port = 21;
    QString user;
    QString password;
    // Where to change to after the login, relative to the login folder
    // unless it begins with "/" (written %2F in the URL; for SFTP every path
    // is absolute unless it begins with "~/"); empty for none.
    // Its percent-decoded bytes go to the server as they are, UTF-8 or not.
    QString folder;

    // Throws CliFailure (kExitUsage) for anything that is no FTP address.
    static FtpUrl Parse(const QString &text);
};
