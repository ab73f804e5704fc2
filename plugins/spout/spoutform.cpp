/*
 * Lists the other programs' shared-texture senders as SpoutListItem entries and offers them to the
 * app as texture sources and as part of its presets. A timer refreshes the list about once a
 * second through a ShareKit lister: it adds new senders, drops gone ones whose texture is unused,
 * and gathers the lister's and each texture's problems into one label. A user's pick emits
 * selectTexture; the app's answer comes back through selectedTexture, which records mSelected and
 * moves the current row with signals blocked. Presets store the selected sender's name, and
 * loading one recreates the item when that sender is not listed.
 */
#include "spoutform.h"

#include "sharekit.h"
#include "spoutlistitem.h"
#include "textures/texture.h"
#include "texturespout.h"
#include "ui_spoutform.h"

#include "interfaces/interfaceapp.h"

#include <QDataStream>
#include <QDebug>
#include <QOpenGLContext>
#include <QSignalBlocker>
#include <QTimer>

namespace {

// The plug-in's own sender, never listed as a source.
const QByteArray ownSender = QByteArrayLiteral("Quenwick");

constexpr int refreshIntervalMs = 1000;

} // namespace

SpoutForm::SpoutForm(InterfaceApp *app, QWidget *parent)
    : QWidget(parent)
    , mUi(std::make_unique<Ui::SpoutForm>())
    , mApp(app)
    , mLister(ShareKit::make())
{
    mUi->setupUi(this);
    // Without an app the form registers nowhere but still lists senders.
    if (mApp) {
        mApp->addPresetInterface(this);
        mApp->addTextureSource(this);
    }
    // Starts the timer chain: each call schedules the next one.
    updateReceiverList();
}

SpoutForm::~SpoutForm() = default;

bool SpoutForm::isOutputOn() const
{
    return mUi->mSpoutOutput->isChecked();
}

void SpoutForm::showOutputProblem(const QString &problem)
{
    showProblem(mUi->mSpoutProblem, problem);
}

QString SpoutForm::outputProblem() const
{
    return mUi->mSpoutProblem->text();
}

void SpoutForm::showListProblem(const QString &problem)
{
    showProblem(mUi->mListProblem, problem);
}

void SpoutForm::showProblem(QLabel *label, const QString &problem)
{
    // Logged once, when it first shows.
    if (problem == label->text())
        return;
    if (!problem.isEmpty())
        qWarning().noquote() << problem;
    label->setText(problem);
    label->setVisible(!problem.isEmpty());
}

QString SpoutForm::listProblem() const
{
    return mUi->mListProblem->text();
}

quint32 SpoutForm::id() const
{
    return 0x53504F55; // "SPOU"
}

void SpoutForm::updateReceiverList()
{
    // Without a current OpenGL context this tick skips the refresh but still schedules the next.
    if (QOpenGLContext::currentContext())
        refreshList();
    QTimer::singleShot(refreshIntervalMs, this, &SpoutForm::updateReceiverList);
}

void SpoutForm::refreshList()
{
    QStringList running;
    const int count = mLister->senderCount();
    for (int index = 0; index < count; ++index) {
        QByteArray name;
        if (!mLister->senderName(index, name) || name == ownSender)
            continue;
        const QString text = QString::fromLatin1(name);
        running << text;
        // An item is added only for a name not listed yet, so items already listed keep their
        // textures.
        if (mUi->mSpoutList->findItems(text, Qt::MatchExactly | Qt::MatchCaseSensitive).isEmpty())
            new SpoutListItem(text, mUi->mSpoutList);
    }
    // Walks backwards so deleting a row does not shift the rows still to visit.
    for (int row = mUi->mSpoutList->count() - 1; row >= 0; --row) {
        auto *item = dynamic_cast<SpoutListItem *>(mUi->mSpoutList->item(row));
        // A sender that stopped keeps its item while its texture is in use.
        if (!item || running.contains(item->text()) || item->texture()->useCount() > 0)
            continue;
        // Deleting the current row would make its neighbour current and put
        // that texture on the brush: the list stays quiet, the selection goes.
        if (mSelected == item)
            mSelected = nullptr;
        if (mUi->mSpoutList->currentItem() == item)
            setCurrentQuietly(nullptr);
        const QSignalBlocker blocker(mUi->mSpoutList);
        delete item;
    }
    // The lister's problem plus each texture's; empty ones are dropped and the rest joined one per
    // line.
    QStringList problems(mLister->listProblem());
    for (int row = 0; row < mUi->mSpoutList->count(); ++row) {
        auto *item = dynamic_cast<SpoutListItem *>(mUi->mSpoutList->item(row));
        if (auto *texture = item ? qobject_cast<TextureSpout *>(item->texture().data()) : nullptr)
            problems << texture->problem();
    }
    problems.removeAll(QString());
    showListProblem(problems.join(QLatin1Char('\n')));
}

void SpoutForm::setCurrentQuietly(QListWidgetItem *item)
{
    // Blocking signals keeps currentItemChanged from emitting selectTexture for this change.
    const QSignalBlocker blocker(mUi->mSpoutList);
    if (item)
        mUi->mSpoutList->setCurrentItem(item);
    else
        mUi->mSpoutList->setCurrentRow(-1);
}

void SpoutForm::on_mSpoutList_currentItemChanged(QListWidgetItem *current, QListWidgetItem *previous)
{
    Q_UNUSED(previous)
    if (auto *item = dynamic_cast<SpoutListItem *>(current))
        emit selectTexture(item);
}

void SpoutForm::selectedTexture(InterfaceTexture *texture)
{
    // A texture that is none of this list's items leaves nothing selected here.
    clearSelected();
    for (int row = 0; row < mUi->mSpoutList->count(); ++row) {
        auto *item = dynamic_cast<SpoutListItem *>(mUi->mSpoutList->item(row));
        if (item && texture == item) {
            setCurrentQuietly(item);
            mSelected = item;
            return;
        }
    }
}

void SpoutForm::clearSelected()
{
    if (!mSelected)
        return;
    setCurrentQuietly(nullptr);
    mSelected = nullptr;
}

void SpoutForm::presetSave(QDataStream *stream)
{
    QString sender;
    for (int row = 0; row < mUi->mSpoutList->count(); ++row) {
        auto *item = dynamic_cast<SpoutListItem *>(mUi->mSpoutList->item(row));
        // The name stays empty when no item is selected, which presetLoad reads as clearing the
        // selection.
        if (item && mSelected == item)
            sender = item->text();
    }
    *stream << id() << qint32(PresetVersion) << sender;
}

void SpoutForm::presetLoad(QDataStream *stream)
{
    qint32 version = 0;
    *stream >> version;
    // Version 100 stored a QUuid: it is read past and the selection cleared.
    if (version == 100) {
        QUuid discarded;
        *stream >> discarded;
        clearSelected();
        return;
    }
    // Compared as unsigned, so a negative version is skipped too: -1 becomes 4294967295, above
    // PresetVersion.
    if (quint32(version) > quint32(PresetVersion))
        return;
    QString sender;
    *stream >> sender;
    if (stream->status() != QDataStream::Ok)
        return;
    if (sender.isEmpty()) {
        clearSelected();
        return;
    }
    SpoutListItem *item = nullptr;
    for (QListWidgetItem *found : mUi->mSpoutList->findItems(sender, Qt::MatchExactly | Qt::MatchCaseSensitive))
        if ((item = dynamic_cast<SpoutListItem *>(found)))
            break;
    // A sender not running yet gets an item so the preset can select it; a later refresh drops it
    // once it is neither listed nor used.
    if (!item)
        item = new SpoutListItem(sender, mUi->mSpoutList);
    emit selectTexture(item);
}
