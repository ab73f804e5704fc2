#include "noticebox.h"

#include <QApplication>
#include <QDialog>
#include <QMessageBox>
#include <QPointer>

#include <memory>

void NoticeBox::warn(QWidget *parent, const QString &title, const QString &text)
{
    if (auto *modal = qobject_cast<QDialog *>(QApplication::activeModalWidget())) {
        const QPointer<QWidget> owner(parent);
        const auto closed = std::make_shared<QMetaObject::Connection>();
        *closed = QObject::connect(
            modal, &QDialog::finished, parent ? static_cast<QObject *>(parent) : modal,
            [owner, parent, title, text, closed]() {
                QObject::disconnect(*closed);
                // Nor when its window was closed meanwhile.
                if (!parent || (owner && owner->window()->isVisible()))
                    warn(owner, title, text);
            },
            Qt::QueuedConnection);
        return;
    }
    auto *box = new QMessageBox(QMessageBox::Warning, title, text, QMessageBox::Ok, parent);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::NonModal);
    box->show();
}
