#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

namespace kb::test {

// Points HOME at folder and names no runtime folder, for as long as this
// lives: the programs a test starts register in the folder's cache, where the
// test itself looks. The environment is put back at its end.
class RegistryHome
{
public:
    explicit RegistryHome(const QString &folder)
        : m_home(qgetenv("HOME")), m_runtimeSet(qEnvironmentVariableIsSet("XDG_RUNTIME_DIR")),
          m_runtime(qgetenv("XDG_RUNTIME_DIR"))
    {
        use(folder);
    }
    ~RegistryHome()
    {
        qputenv("HOME", m_home);
        if (m_runtimeSet)
            qputenv("XDG_RUNTIME_DIR", m_runtime);
    }
    RegistryHome(const RegistryHome &) = delete;
    RegistryHome &operator=(const RegistryHome &) = delete;

    // Another home from here on (put back all the same at the end).
    static void use(const QString &folder)
    {
        qputenv("HOME", QFile::encodeName(folder));
        qunsetenv("XDG_RUNTIME_DIR");
    }

private:
    QByteArray m_home;
    bool m_runtimeSet;
    QByteArray m_runtime;
};

} // namespace kb::test
