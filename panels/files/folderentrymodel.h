#ifndef FOLDERENTRYMODEL_H
#define FOLDERENTRYMODEL_H

#include "folderentries.h"

#include <QAbstractTableModel>
#include <QIcon>
#include <QRegularExpression>

// The entries of the folder a file dialog shows, as the rows of its list:
// those that pass the filter, folders first, sorted by a column. The entries
// come sorted by name, each knowing its place. What the looks tell is put in
// place: the rows keep their selection, the current row and the scroll
// position, and the rows are sorted again once for each batch at most.
class FolderEntryModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    using Entry = FolderEntries::Entry;

    enum Column
    {
        NameColumn,
        SizeColumn,
        TypeColumn,
        DateColumn,
        ColumnCount
    };

    // The icons are drawn once for all rows.
    FolderEntryModel(const QIcon &folderIcon, const QIcon &fileIcon, QObject *parent);

    // The entries of a folder just read (FolderEntries::list), replacing
    // those shown.
    void setEntries(const QVector<Entry> &entries);
    void clear() { setEntries({}); }
    // Entries looked at, put in their places.
    void update(const QVector<Entry> &looked);
    // Name patterns as "*.qnk", all names when empty; hidden names (".name")
    // are shown only when asked to.
    void setFilter(const QStringList &patterns, bool showHidden);
    // Whether the entry's kind and name pass the patterns, hidden or not.
    bool passes(const Entry &entry) const;

    const QVector<Entry> &entries() const { return mEntries; }
    // The entry of that name, none when the folder has none.
    const Entry *entry(const QString &name) const;
    const Entry &entryAt(int row) const { return mEntries[mShown[row]]; }
    // The row showing the entry of that name; invalid when none does.
    QModelIndex indexOf(const QString &name) const;
    QStringList shownNames() const;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    void sort(int column, Qt::SortOrder order) override;

private:
    // The entry's place in mEntries; -1 when there is none of that name.
    int placeOf(const QString &name) const;
    bool nameMatches(const QString &name) const;
    // The rows shown, filtered and sorted again, the persistent indexes kept.
    void relayout();
    QVector<int> shownOrder() const;

    const QIcon mFolderIcon;
    const QIcon mFileIcon;
    QVector<Entry> mEntries;
    // The entries shown, by their place in mEntries, and the row of each
    // entry (-1 when not shown).
    QVector<int> mShown;
    QVector<int> mRowOf;
    // Whether each entry's name matches the patterns, whatever its kind.
    QVector<bool> mMatches;
    // "*.ext" patterns by their ".ext", the others as expressions.
    QStringList mSuffixes;
    QList<QRegularExpression> mExpressions;
    bool mAllNames = true;
    bool mShowHidden = false;
    int mSortColumn = NameColumn;
    Qt::SortOrder mSortOrder = Qt::AscendingOrder;
};

#endif // FOLDERENTRYMODEL_H
