#ifndef HUNGFOLDER_H
#define HUNGFOLDER_H

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

// A folder that, to a child program started with the environment it gives,
// acts as a network mount that stopped answering: the preloaded stand-in
// (hungmount.c) holds every opening, reading, writing, mapping, listing,
// looking at, renaming, removing, creating, syncing and closing of a file in
// it, the folder itself included, until the program ends or the folder is
// released. Files are put in place by the test, which sees them as they are.
class HungFolder
{
public:
    // place: where the folder is made (a share mounted in a home folder, as
    // "<home>/nas"); a temporary folder of its own without one.
    explicit HungFolder(const QString &place = QString());
    // Releases the folder, so that a program still running can end.
    ~HungFolder();
    HungFolder(const HungFolder &) = delete;
    HungFolder &operator=(const HungFolder &) = delete;

    bool isValid() const { return mRoot.isValid(); }
    QString path() const;
    QString filePath(const QString &name) const;
    // Adds to the environment of a child process what makes the folder hang
    // for it (a ProgramRunner's environment() before its start()).
    void hangFor(QProcessEnvironment &environment) const;
    // The same, but the folder answers until hang() is called.
    void hangLaterFor(QProcessEnvironment &environment) const;
    // The same, but the folder is a slow share: each of those calls answers
    // after answerMs (at once once released).
    void answerSlowlyFor(QProcessEnvironment &environment, int answerMs) const;
    // The same, and every call under the folder that the program's GUI
    // thread makes is recorded, held or not: a GUI thread never touches a
    // user's file.
    void watchGuiThreadFor(QProcessEnvironment &environment) const;
    // The calls the GUI thread made under the folder so far, each with the
    // stack it came from ("GUI thread: <call> <path>", then a frame a line).
    QStringList guiThreadCalls() const;
    // The same, and each sync of a file in the folder takes syncMs (a share
    // slow to write), told among heldFiles().
    void slowSyncFor(QProcessEnvironment &environment, int syncMs) const;
    // From now on the folder stops answering (after hangLaterFor()).
    bool hang();
    // The files whose calls were held so far, each once, in the order held.
    QStringList heldFiles() const;
    // Lets every call held and every later one go on.
    bool release();

private:
    QTemporaryDir mRoot;
    QString mPlace;
};

#endif // HUNGFOLDER_H
