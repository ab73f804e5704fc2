#include "app/noticebox.h"
#include "testenvironment.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QtTest>

// The notice box of a long list (the files still being looked for) fits its
// screen, its OK button on it, and still holds every name.
class TestNoticeBox : public QObject
{
    Q_OBJECT

private slots:
    void fitsItsScreen_data();
    void fitsItsScreen();
};

namespace {

QMessageBox *shownNotice()
{
    for (QWidget *window : QApplication::topLevelWidgets()) {
        if (auto *box = qobject_cast<QMessageBox *>(window); box && box->isVisible())
            return box;
    }
    return nullptr;
}

// The rectangle a widget covers on the screen.
QRect onScreen(const QWidget *widget)
{
    return QRect(widget->mapToGlobal(QPoint()), widget->size());
}

} // namespace

void TestNoticeBox::fitsItsScreen_data()
{
    QTest::addColumn<int>("names");
    QTest::addColumn<int>("nameLength");
    QTest::addColumn<bool>("details");
    QTest::newRow("three names") << 3 << 30 << false;
    QTest::newRow("1,023 names") << 1023 << 30 << true;
    QTest::newRow("1,023 names longer than the box is wide") << 1023 << 400 << true;
}

void TestNoticeBox::fitsItsScreen()
{
    QFETCH(int, names);
    QFETCH(int, nameLength);
    QFETCH(bool, details);
    QWidget window;
    window.resize(400, 300);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QStringList files;
    for (int file = 0; file < names; ++file)
        files << QStringLiteral("/media/share/%1.mp4").arg(file, nameLength, 10, QLatin1Char('0'));
    NoticeBox::warn(&window, "Textures",
                    "These files are still being looked for or opened:\n" + files.join(QLatin1Char('\n')));

    QPointer<QMessageBox> box = shownNotice();
    QVERIFY(box);
    QVERIFY(QTest::qWaitForWindowExposed(box));
    const QRect available = window.screen()->availableGeometry();
    QVERIFY2(available.contains(box->frameGeometry()),
             qPrintable(QStringLiteral("%1x%2").arg(box->frameGeometry().width()).arg(box->frameGeometry().height())));
    QAbstractButton *ok = box->button(QMessageBox::Ok);
    QVERIFY(ok->isVisible());
    QVERIFY(available.contains(onScreen(ok)));

    // Every name is there: those the box does not show at once in its
    // details, which scroll inside a box that still fits.
    QCOMPARE(!box->detailedText().isEmpty(), details);
    const QString all = box->text() + QLatin1Char('\n') + box->detailedText();
    for (const QString &file : qAsConst(files))
        QVERIFY2(all.contains(file + QLatin1Char('\n')) || all.endsWith(file), qPrintable(file));
    if (details) {
        for (QAbstractButton *button : box->buttons()) {
            if (box->buttonRole(button) == QMessageBox::ActionRole)
                button->click();
        }
        QTRY_VERIFY(available.contains(box->frameGeometry()));
        QVERIFY(available.contains(onScreen(ok)));
    }

    QTest::mouseClick(ok, Qt::LeftButton);
    QTRY_VERIFY(!box);
}

QUENWICK_TEST_MAIN_WITH(QApplication, TestNoticeBox)
#include "tst_noticebox.moc"
