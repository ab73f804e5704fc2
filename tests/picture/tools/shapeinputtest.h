#ifndef SHAPEINPUTTEST_H
#define SHAPEINPUTTEST_H

#include <QObject>
#include <QWindow>

// The set-up the tests of shapes drawn by input share: handles of one size
// for the whole test, a shown window that holds the Control key while steps
// play, and an empty undo stack before each test function.
class ShapeInputTest : public QObject
{
    Q_OBJECT

protected:
    explicit ShapeInputTest(double handleSize = 0.02);

    QWindow mWindow;

private slots:
    void initTestCase();
    void init();

private:
    const double mHandleSize;
};

#endif // SHAPEINPUTTEST_H
