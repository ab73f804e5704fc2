#ifndef STANDARDOUTPUT_H
#define STANDARDOUTPUT_H

#include <QByteArray>
#include <QTemporaryFile>

// What is written to standard output while it lives, by any thread, kept in
// a file of its own, and given to the console once it is put back.
class StandardOutput
{
public:
    StandardOutput();
    ~StandardOutput();
    StandardOutput(const StandardOutput &) = delete;
    StandardOutput &operator=(const StandardOutput &) = delete;

    bool isValid() const { return mSaved >= 0; }
    // What was written so far.
    QByteArray written();
    // Puts standard output back, and gives what was written.
    QByteArray take();

private:
    QTemporaryFile mFile;
    int mSaved = -1;
};

#endif // STANDARDOUTPUT_H
