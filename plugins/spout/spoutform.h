#ifndef SPOUTFORM_H
#define SPOUTFORM_H

#include "interfaces/pictureinterface.h"
#include "interfaces/presetinterface.h"

#include <QWidget>

#include <memory>

class InterfaceApp;
class InterfaceTexture;
class QLabel;
class QListWidgetItem;
class ShareKit;

namespace Ui {
class SpoutForm;
}

// The "Spout" dock: the senders of other programs as texture sources, and the
// check box that publishes the output. It takes part in presets with the
// record "SPOU" (the selected sender's name); pictures hold nothing of it.
class SpoutForm : public QWidget, public PresetInterface, public PictureInterface
{
    Q_OBJECT
    Q_INTERFACES(PresetInterface PictureInterface)

public:
    explicit SpoutForm(InterfaceApp *app, QWidget *parent = nullptr);
    ~SpoutForm() override;

    // Whether the output is to be published.
    bool isOutputOn() const;
    // Shows under the box why the output is not published; empty hides it.
    void showOutputProblem(const QString &problem);
    QString outputProblem() const;
    // What keeps the list, or the pictures of the senders in it, from
    // showing: shown under the list, empty while nothing does.
    QString listProblem() const;

    void presetLoad(QDataStream *stream) override;
    void presetSave(QDataStream *stream) override;
    quint32 id() const override;
    void pictureLoad(QSettings *, int) override {}
    void pictureLoad(QDataStream *) override {}
    void pictureSave(QSettings *) override {}
    void pictureSave(QDataStream *) override {}

    static constexpr int PresetVersion = 101;

signals:
    void selectTexture(InterfaceTexture *texture);

public slots:
    void clearSelected();
    // The host's echo of the texture now on the brush.
    void selectedTexture(InterfaceTexture *texture);
    // Brings the list up to the running senders; again a second later.
    void updateReceiverList();

private slots:
    void on_mSpoutList_currentItemChanged(QListWidgetItem *current, QListWidgetItem *previous);

private:
    // Adds or removes items to match the senders running now; needs a current context.
    void refreshList();
    // Shows under the list why it, or a sender's picture, is missing.
    void showListProblem(const QString &problem);
    // Shows the problem in the label, hidden when it is empty.
    static void showProblem(QLabel *label, const QString &problem);
    // Selects the row of the item, none for null, without telling anyone.
    void setCurrentQuietly(QListWidgetItem *item);

    std::unique_ptr<Ui::SpoutForm> mUi;
    InterfaceApp *mApp;
    InterfaceTexture *mSelected = nullptr;
    std::unique_ptr<ShareKit> mLister;
};

#endif // SPOUTFORM_H
