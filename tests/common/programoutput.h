#pragma once

// What a helper program (the poppler tools that read a printout back) writes to its standard
// output; empty when it cannot be run or fails.

#include <QProcess>
#include <QString>
#include <QStringList>

inline QString programOutput(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(30000) || process.exitCode() != 0)
        return QString();
    return QString::fromUtf8(process.readAllStandardOutput());
}
