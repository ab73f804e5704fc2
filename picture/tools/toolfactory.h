#ifndef TOOLFACTORY_H
#define TOOLFACTORY_H

#include <QSharedPointer>
#include <QString>

class Tool;

// Builds shapes by class name when records are read. Each shape class adds
// itself with QUENWICK_REGISTER_TOOL in its source file.
class ToolFactory
{
public:
    using Creator = QSharedPointer<Tool> (*)();

    // Adds a class under its name; a name registered twice keeps the first
    // creator and logs a warning. Returns whether the class was added.
    static bool registerClass(const QString &className, Creator creator);
    template<typename T>
    static bool registerClass();

    // A new shape of the class, built by its default constructor; null for a
    // name that no class registered (compared exactly).
    static QSharedPointer<Tool> create(const QString &className);
};

template<typename T>
bool ToolFactory::registerClass()
{
    return registerClass(QString::fromLatin1(T::staticMetaObject.className()),
                         []() -> QSharedPointer<Tool> { return QSharedPointer<T>::create(); });
}

// Registers a shape class with the factory when the program loads.
#define QUENWICK_REGISTER_TOOL(Class)                                                                                  \
    namespace {                                                                                                        \
    [[maybe_unused]] const bool Class##Registered = ToolFactory::registerClass<Class>();                               \
    }

#endif // TOOLFACTORY_H
