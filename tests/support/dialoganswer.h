#ifndef DIALOGANSWER_H
#define DIALOGANSWER_H

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include <functional>

// Answers the next modal dialog of the given kind once it is shown; the
// answer runs inside the dialog's own event loop. The watch ends with the
// context object when no such dialog came.
template<typename Dialog>
void answerNext(QObject *context, std::function<void(Dialog *)> answer)
{
    auto *timer = new QTimer(context);
    QObject::connect(timer, &QTimer::timeout, [timer, answer]() {
        auto *dialog = qobject_cast<Dialog *>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        timer->stop();
        timer->deleteLater();
        answer(dialog);
    });
    timer->start(20);
}

// Clicks a button of the next message box; its title and text go to `seen`.
inline void answerMessageBox(QObject *context, QMessageBox::StandardButton button, QString *seen = nullptr)
{
    answerNext<QMessageBox>(context, [button, seen](QMessageBox *box) {
        if (seen)
            *seen = box->windowTitle() + ": " + box->text();
        box->button(button)->click();
    });
}

// Clicks a button of each of the next message boxes in turn; the titles and
// texts of the boxes answered go to `seen`.
inline void answerMessageBoxes(QObject *context, QList<QMessageBox::StandardButton> buttons, QStringList *seen)
{
    if (buttons.isEmpty())
        return;
    const QMessageBox::StandardButton button = buttons.takeFirst();
    answerNext<QMessageBox>(context, [context, button, buttons, seen](QMessageBox *box) {
        *seen << box->windowTitle() + ": " + box->text();
        answerMessageBoxes(context, buttons, seen);
        box->button(button)->click();
    });
}

// The title and text of each message box shown now that does not stop the
// program (a notice), one after another; a long one's details (its whole
// text) follow it.
inline QString shownNotices()
{
    QString text;
    for (QWidget *window : QApplication::topLevelWidgets()) {
        if (auto *box = qobject_cast<QMessageBox *>(window); box && box->isVisible() && !box->isModal()) {
            text += box->windowTitle() + ": " + box->text() + QLatin1Char('\n');
            if (!box->detailedText().isEmpty())
                text += box->detailedText() + QLatin1Char('\n');
        }
    }
    return text;
}

#endif // DIALOGANSWER_H
