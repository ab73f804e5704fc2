#ifndef NOTICEBOX_H
#define NOTICEBOX_H

#include <QString>

class QMessageBox;
class QWidget;

// A warning box that leaves the program running: not modal, so the show
// goes on and the window can still be closed. Told while a modal dialog is
// open (the welcome dialog at start), it comes up once that dialog is
// closed, as it would otherwise lie beneath it, out of reach; not at all
// when its parent's window went meanwhile. A long text (a list of files)
// does not make the box taller than its screen: see setFittingText().
class NoticeBox
{
public:
    static void warn(QWidget *parent, const QString &title, const QString &text);
    // Gives the box the text. One taller than a third of its screen shows its
    // first lines, and the whole of it in the box's details, which scroll: the
    // box fits its screen, its button on it.
    static void setFittingText(QMessageBox *box, const QString &text);
};

#endif // NOTICEBOX_H
