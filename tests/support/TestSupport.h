#pragma once

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

// What a program run by a test left: its exit, and what it wrote.
struct ProgramRun
{
    int exitCode = -1;
    QProcess::ExitStatus status = QProcess::CrashExit; // also when it had to be killed
    QString out;
    QString errors;
};

// Runs program to its end in folder (the test's own when empty); one that has not ended after a
// minute is killed and reported as crashed.
ProgramRun runProgram(const QString& program, const QStringList& arguments, const QString& folder = QString(),
                      const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment());
