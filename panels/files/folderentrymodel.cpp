/*
 * A table model of one folder's entries, with name, size, type and date columns. mEntries holds
 * the entries in listing order, mMatches caches whether each name passes the name filter, mShown
 * lists the indices of the entries shown in row order, and mRowOf maps each entry index back to
 * its row or -1. setEntries rebuilds all of these with a model reset. update, setFilter and sort
 * instead go through relayout, which keeps selections and the current index on the same entries.
 * Folders pass any name filter and come before non-folders in every sort.
 */
#include "folderentrymodel.h"

#include <QFileInfo>
#include <QLocale>

#include <algorithm>
#include <numeric>
#include <vector>

namespace {

using Kind = FolderEntries::Entry::Kind;

QString typeText(const FolderEntries::Entry &entry)
{
    switch (entry.kind) {
    case Kind::Folder:
        return FolderEntryModel::tr("Folder");
    case Kind::File: {
        const QString suffix = QFileInfo(entry.name).suffix();
        // "photo.jpg" gives "JPG File"; a name without a suffix gives "File".
        return suffix.isEmpty() ? FolderEntryModel::tr("File")
                                : FolderEntryModel::tr("%1 File").arg(suffix.toUpper());
    }
    case Kind::Other:
        return FolderEntryModel::tr("Special File");
    case Kind::Unknown:
        // An entry of unknown kind has an empty type text until a look tells its kind.
        break;
    }
    return QString();
}

bool isHidden(const FolderEntries::Entry &entry)
{
    // Hidden means only a leading dot in the name.
    return entry.name.startsWith(QLatin1Char('.'));
}

} // namespace

FolderEntryModel::FolderEntryModel(const QIcon &folderIcon, const QIcon &fileIcon, QObject *parent)
    : QAbstractTableModel(parent)
    , mFolderIcon(folderIcon)
    , mFileIcon(fileIcon)
{
}

void FolderEntryModel::setEntries(const QVector<Entry> &entries)
{
    beginResetModel();
    mEntries = entries;
    // mMatches is indexed like mEntries and must be filled before shownOrder reads it.
    mMatches.resize(mEntries.size());
    for (int i = 0; i < mEntries.size(); ++i)
        mMatches[i] = nameMatches(mEntries[i].name);
    mShown = shownOrder();
    mRowOf.fill(-1, mEntries.size());
    for (int row = 0; row < mShown.size(); ++row)
        mRowOf[mShown[row]] = row;
    endResetModel();
}

void FolderEntryModel::update(const QVector<Entry> &looked)
{
    // In any sort but by name, sizes and times arriving can move rows; by name only a change of
    // kind can, since folders go first.
    bool moved = mSortColumn != NameColumn;
    std::vector<int> rows;
    for (const Entry &entry : looked) {
        const int place = entry.order;
        // Entries are found by their order and checked by name, so a look from an earlier listing
        // whose place now holds another name is dropped.
        if (place < 0 || place >= mEntries.size() || mEntries[place].name != entry.name)
            continue;
        moved = moved || mEntries[place].kind != entry.kind;
        mEntries[place] = entry;
        // An entry that is filtered out or hidden is updated without a row to signal.
        if (mRowOf[place] >= 0)
            rows.push_back(mRowOf[place]);
    }
    if (moved) {
        relayout();
        return;
    }
    // One signal for each run of rows.
    std::sort(rows.begin(), rows.end());
    for (size_t first = 0; first < rows.size();) {
        size_t last = first;
        // The check also absorbs duplicates: rows 3, 4, 4, 5, 9 give runs 3–5 and 9, so two
        // dataChanged signals.
        while (last + 1 < rows.size() && rows[last + 1] <= rows[last] + 1)
            ++last;
        emit dataChanged(index(rows[first], 0), index(rows[last], ColumnCount - 1));
        first = last + 1;
    }
}

void FolderEntryModel::setFilter(const QStringList &patterns, bool showHidden)
{
    mSuffixes.clear();
    mExpressions.clear();
    mAllNames = patterns.isEmpty();
    // Matches patterns such as "*.png": a star, then a dot and characters with no wildcard or
    // bracket. captured(1) is ".png", which is then checked with a case-insensitive endsWith
    // instead of a regular expression.
    static const QRegularExpression suffixOnly(QStringLiteral("^\\*(\\.[^*?\\[\\]]+)$"));
    for (const QString &pattern : patterns) {
        const QRegularExpressionMatch match = suffixOnly.match(pattern);
        // "*" shows every name, as does an empty list; any other pattern becomes a
        // case-insensitive wildcard expression.
        if (pattern == QLatin1String("*"))
            mAllNames = true;
        else if (match.hasMatch())
            mSuffixes << match.captured(1);
        else
            mExpressions << QRegularExpression(QRegularExpression::wildcardToRegularExpression(pattern),
                                               QRegularExpression::CaseInsensitiveOption);
    }
    mShowHidden = showHidden;
    // The filter changed, so every cached match is made again before the rows are laid out.
    for (int i = 0; i < mEntries.size(); ++i)
        mMatches[i] = nameMatches(mEntries[i].name);
    relayout();
}

bool FolderEntryModel::nameMatches(const QString &name) const
{
    if (mAllNames)
        return true;
    for (const QString &suffix : mSuffixes) {
        if (name.endsWith(suffix, Qt::CaseInsensitive))
            return true;
    }
    return std::any_of(mExpressions.begin(), mExpressions.end(),
                       [&name](const QRegularExpression &expression) { return expression.match(name).hasMatch(); });
}

bool FolderEntryModel::passes(const Entry &entry) const
{
    // Folders pass whatever the name patterns are.
    return entry.kind == Kind::Folder || nameMatches(entry.name);
}

int FolderEntryModel::placeOf(const QString &name) const
{
    // For a name the user typed or picked: one pass is quick enough.
    const auto found = std::find_if(mEntries.begin(), mEntries.end(),
                                    [&name](const Entry &entry) { return entry.name == name; });
    // -1 when no entry has the name; with duplicate names the first in listing order is found.
    return found == mEntries.end() ? -1 : int(found - mEntries.begin());
}

const FolderEntries::Entry *FolderEntryModel::entry(const QString &name) const
{
    const int place = placeOf(name);
    // The pointer points into mEntries and is valid only until setEntries replaces the vector.
    return place < 0 ? nullptr : &mEntries[place];
}

QModelIndex FolderEntryModel::indexOf(const QString &name) const
{
    const int place = placeOf(name);
    // An entry that is filtered out or hidden has no row and gives an invalid index.
    if (place < 0 || mRowOf[place] < 0)
        return QModelIndex();
    return index(mRowOf[place], NameColumn);
}

QStringList FolderEntryModel::shownNames() const
{
    QStringList names;
    names.reserve(mShown.size());
    for (const int shown : mShown)
        names << mEntries[shown].name;
    return names;
}

void FolderEntryModel::relayout()
{
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    // The persistent indexes (selection, current) are taken before mShown changes, since their
    // rows refer to the old order.
    const QModelIndexList before = persistentIndexList();
    const QVector<int> shownBefore = mShown;
    mShown = shownOrder();
    mRowOf.fill(-1, mEntries.size());
    for (int row = 0; row < mShown.size(); ++row)
        mRowOf[mShown[row]] = row;
    // What was selected or current stays so, by its entry.
    QModelIndexList after;
    after.reserve(before.size());
    for (const QModelIndex &old : before) {
        // Each old row is mapped through the old shown list to its entry, then through the new
        // mRowOf to its new row. For example, old row 2 showing entry 7, which now sits at row 5,
        // moves to row 5. An entry no longer shown gets an invalid index.
        const int row = old.row() < shownBefore.size() ? mRowOf[shownBefore[old.row()]] : -1;
        after << (row >= 0 ? index(row, old.column()) : QModelIndex());
    }
    changePersistentIndexList(before, after);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

QVector<int> FolderEntryModel::shownOrder() const
{
    QVector<int> shown;
    shown.reserve(mEntries.size());
    for (int i = 0; i < mEntries.size(); ++i) {
        const Entry &entry = mEntries[i];
        // Hidden entries, folders included, are left out unless hidden ones are shown; non-folders
        // also need a cached name match.
        if ((!isHidden(entry) || mShowHidden) && (entry.kind == Kind::Folder || mMatches[i]))
            shown << i;
    }
    // Folders first in either order. By name the entries' order is the
    // listing's; by another column names come where its values are the same,
    // each entry's key made once.
    const bool ascending = mSortOrder == Qt::AscendingOrder;
    const auto folder = [this](int i) { return mEntries[i].kind == Kind::Folder; };
    if (mSortColumn == NameColumn) {
        const auto firstFile = std::stable_partition(shown.begin(), shown.end(), folder);
        if (!ascending) {
            // Descending by name reverses each part separately, so folders stay first: folders B,
            // A, then files z, y.
            std::reverse(shown.begin(), firstFile);
            std::reverse(firstFile, shown.end());
        }
        return shown;
    }
    std::vector<qint64> keys(size_t(mEntries.size()), 0);
    std::vector<QString> texts;
    if (mSortColumn == TypeColumn)
        texts.resize(size_t(mEntries.size()));
    for (const int i : qAsConst(shown)) {
        const Entry &entry = mEntries[i];
        if (mSortColumn == SizeColumn)
            keys[size_t(i)] = entry.size;
        else if (mSortColumn == DateColumn)
            keys[size_t(i)] = entry.modified.isValid() ? entry.modified.toMSecsSinceEpoch() : -1;
        else
            texts[size_t(i)] = typeText(entry).toLower();
    }
    // Whether a comes before b in ascending order.
    const auto before = [&](int a, int b) {
        if (mSortColumn == TypeColumn) {
            const int compared = texts[size_t(a)].compare(texts[size_t(b)]);
            if (compared != 0)
                return compared < 0;
        } else if (keys[size_t(a)] != keys[size_t(b)]) {
            return keys[size_t(a)] < keys[size_t(b)];
        }
        // Ties go by the entry index, which is listing order by name, and reverse with a
        // descending sort.
        return a < b;
    };
    std::sort(shown.begin(), shown.end(), [&](int a, int b) {
        // This check sits outside the choice of order, so folders come first either way.
        if (folder(a) != folder(b))
            return folder(a);
        return ascending ? before(a, b) : before(b, a);
    });
    return shown;
}

void FolderEntryModel::sort(int column, Qt::SortOrder order)
{
    // Same column and order: nothing to lay out again.
    if (column == mSortColumn && order == mSortOrder)
        return;
    // An out-of-range column is clamped to the last or first column.
    mSortColumn = qBound(0, column, ColumnCount - 1);
    mSortOrder = order;
    relayout();
}

int FolderEntryModel::rowCount(const QModelIndex &parent) const
{
    // A flat table: no index has children.
    return parent.isValid() ? 0 : mShown.size();
}

int FolderEntryModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant FolderEntryModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= mShown.size())
        return QVariant();
    const Entry &entry = entryAt(index.row());
    if (role == Qt::DecorationRole && index.column() == NameColumn)
        return entry.kind == Kind::Folder ? mFolderIcon : mFileIcon;
    if (role == Qt::TextAlignmentRole && index.column() == SizeColumn)
        return int(Qt::AlignRight | Qt::AlignVCenter);
    if (role != Qt::DisplayRole)
        return QVariant();
    switch (index.column()) {
    case NameColumn:
        return entry.name;
    case SizeColumn:
        // Size is empty until the entry was looked at; folders never get one.
        return entry.size >= 0 ? QLocale().formattedDataSize(entry.size) : QString();
    case TypeColumn:
        return typeText(entry);
    case DateColumn:
        // Date is empty until the entry was looked at.
        return entry.modified.isValid() ? QLocale().toString(entry.modified, QLocale::ShortFormat) : QString();
    }
    return QVariant();
}

QVariant FolderEntryModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // Vertical headers and other roles are left to the base class.
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    switch (section) {
    case NameColumn:
        return tr("Name");
    case SizeColumn:
        return tr("Size");
    case TypeColumn:
        return tr("Type");
    case DateColumn:
        return tr("Date Modified");
    }
    return QVariant();
}
