#ifndef FILEDIALOGANSWER_H
#define FILEDIALOGANSWER_H

#include "dialoganswer.h"

#include "panels/files/filedialog.h"

#include <QLineEdit>

// Answers the next file dialog as a user does: the name (or path) typed into
// its name field, then Open or Save; an empty name cancels it. The folder it
// showed goes to `folder`. The dialog ends once its look at the name
// answered.
inline void answerFileDialog(QObject *context, const QString &name, QString *folder = nullptr)
{
    answerNext<FileDialog>(context, [name, folder](FileDialog *dialog) {
        if (folder)
            *folder = dialog->folder();
        if (name.isEmpty()) {
            dialog->reject();
            return;
        }
        dialog->findChild<QLineEdit *>(QStringLiteral("mFileName"))->setText(name);
        dialog->accept();
    });
}

#endif // FILEDIALOGANSWER_H
