#ifndef NOTICEBOX_H
#define NOTICEBOX_H

#include <QString>

class QWidget;

// A warning box that leaves the program running: not modal, so the show
// goes on and the window can still be closed. Told while a modal dialog is
// open (the welcome dialog at start), it comes up once that dialog is
// closed, as it would otherwise lie beneath it, out of reach; not at all
// when its parent's window went meanwhile.
class NoticeBox
{
public:
    static void warn(QWidget *parent, const QString &title, const QString &text);
};

#endif // NOTICEBOX_H
