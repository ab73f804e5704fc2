/*
 * Shows a non-modal warning box that deletes itself on close, with its text cut to what fits a
 * third of the screen and the whole text under Show Details. While a modal dialog is open, the
 * warning waits until that dialog finishes, and is dropped if its parent's window was closed
 * meanwhile.
 */
#include "noticebox.h"

#include <QApplication>
#include <QDialog>
#include <QFontMetrics>
#include <QMessageBox>
#include <QPointer>
#include <QScreen>
#include <QStringList>

#include <memory>

void NoticeBox::warn(QWidget *parent, const QString &title, const QString &text)
{
    if (auto *modal = qobject_cast<QDialog *>(QApplication::activeModalWidget())) {
        const QPointer<QWidget> owner(parent);
        // With parent as the context object, the queued call is dropped if parent is destroyed
        // first.
        const auto closed = std::make_shared<QMetaObject::Connection>();
        *closed = QObject::connect(
            modal, &QDialog::finished, parent ? static_cast<QObject *>(parent) : modal,
            [owner, parent, title, text, closed]() {
                // The lambda holds its own connection and cuts it at the first call, so a dialog
                // that finishes again repeats nothing.
                QObject::disconnect(*closed);
                // Nor when its window was closed meanwhile.
                if (!parent || (owner && owner->window()->isVisible()))
                    warn(owner, title, text);
            },
            Qt::QueuedConnection);
        return;
    }
    auto *box = new QMessageBox(QMessageBox::Warning, title, QString(), QMessageBox::Ok, parent);
    setFittingText(box, text);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::NonModal);
    box->show();
}

void NoticeBox::setFittingText(QMessageBox *box, const QString &text)
{
    QWidget *over = box->parentWidget();
    const QScreen *screen = over ? over->screen() : QGuiApplication::primaryScreen();
    const QRect available = screen ? screen->availableGeometry() : QRect(0, 0, 640, 480);
    const QFontMetrics metrics(box->font());
    // A message box wraps its text at half the screen's width, 500 pixels at most.
    const int wrapWidth = qMax(1, qMin(available.width() / 2, 500));
    // Rows that fit a third of the screen height, at least 3; e.g. 1080 pixels at 18 per line give
    // 20.
    const int shownRows = qMax(3, available.height() / 3 / qMax(1, metrics.lineSpacing()));
    const QStringList lines = text.split(QLatin1Char('\n'));
    int rows = 0;
    int shown = 0;
    for (; shown < lines.size(); ++shown) {
        // Each line's wrapped rows by rounded-up division, an empty line counting one; e.g. 1200
        // pixels at a 500 wrap take 3.
        rows += qMax(1, (metrics.horizontalAdvance(lines.at(shown)) + wrapWidth - 1) / wrapWidth);
        // The line that overflows is not shown: shown stays at its index.
        if (rows > shownRows)
            break;
    }
    if (shown == lines.size()) {
        box->setText(text);
        return;
    }
    const int more = lines.size() - shown;
    box->setText(lines.mid(0, shown).join(QLatin1Char('\n')) + QLatin1Char('\n')
                 + QApplication::translate("NoticeBox", "... and %n more line(s): Show Details... lists them all.",
                                           nullptr, more));
    box->setDetailedText(text);
}
