#ifndef LATESTASK_H
#define LATESTASK_H

#include "app/files/fileservice.h"

#include <atomic>
#include <memory>

// The file asks of one holder where each replaces the one before it (a
// picture's load, a preset, a pick, a dialog's folder): only the latest is
// answered, and one replaced before its work began does no work. Answers
// come on the context's thread while the context lives.
class LatestAsk
{
public:
    explicit LatestAsk(QObject *context)
        : mContext(context)
    {
    }

    template<typename T>
    void ask(const QString &path, FileService::Urgency urgency, std::function<T()> work,
             std::function<void(const T &)> answer, int patienceMs = -1, std::function<void()> late = nullptr)
    {
        const std::shared_ptr<State> state = mState;
        const quint64 mine = ++state->newest;
        state->pending = true;
        // Whether this ask is still the latest; on the file thread too.
        const auto latest = [state, mine]() { return state->newest == mine; };
        const auto settle = [state, latest]() {
            if (!latest())
                return false;
            state->pending = false;
            return true;
        };
        FileService::ask<T>(
            mContext, path, urgency, std::move(work),
            [settle, answer = std::move(answer)](const T &result) {
                if (settle())
                    answer(result);
            },
            patienceMs,
            [settle, late = std::move(late)]() {
                if (settle() && late)
                    late();
            },
            latest);
    }

    // Gives then the first of the candidates that is a folder, else the home
    // folder, once the file service looked (FileService::firstFolder); the
    // home folder when the look has not answered in FolderPatienceMs.
    void lookAtFolders(const QStringList &candidates, const std::function<void(const QString &)> &then);

    // No ask made so far is answered.
    void drop()
    {
        ++mState->newest;
        mState->pending = false;
    }

    // Whether the latest ask has not been answered yet.
    bool pending() const { return mState->pending; }

private:
    // Shared with the asks under way, which may outlive this.
    struct State
    {
        std::atomic<quint64> newest{0};
        // Touched on the asking thread only.
        bool pending = false;
    };

    QObject *mContext;
    std::shared_ptr<State> mState = std::make_shared<State>();
};

#endif // LATESTASK_H
