// The main of every test binary: an offscreen QApplication (window tests) or a
// QCoreApplication (tests of the widget-free layers, built with QM_CORE_TEST_MAIN)
// whose user folders (data, config, runtime, cache) live in a temporary folder for
// the whole run, so that no test reads or writes the real user's settings, logs or
// databases.

#ifdef QM_CORE_TEST_MAIN
#include <QCoreApplication>
using TestApplication = QCoreApplication;
#else
#include <QApplication>
using TestApplication = QApplication;
#endif
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

namespace {

bool makePrivateFolder(const QString& path)
{
    // The runtime folder must be 0700 or Qt refuses it.
    return QDir().mkpath(path) &&
           QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

} // namespace

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    // Test discovery lists the cases without the test environment: no application then.
    if (GTEST_FLAG_GET(list_tests))
        return RUN_ALL_TESTS();

    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");

    QTemporaryDir home;
    if (!home.isValid()) {
        std::fprintf(stderr, "cannot create a temporary folder: %s\n", qPrintable(home.errorString()));
        return 1;
    }
    const struct
    {
        const char* variable;
        const char* folder;
    } folders[] = {{"XDG_DATA_HOME", "data"},
                   {"XDG_CONFIG_HOME", "config"},
                   {"XDG_CACHE_HOME", "cache"},
                   {"XDG_RUNTIME_DIR", "runtime"}};
    for (const auto& f : folders) {
        const QString path = home.filePath(QString::fromLatin1(f.folder));
        if (!makePrivateFolder(path)) {
            std::fprintf(stderr, "cannot create %s\n", qPrintable(path));
            return 1;
        }
        qputenv(f.variable, QFile::encodeName(path));
    }
    // The log stays out of the data folder, where tests look for files left behind.
    if (qEnvironmentVariableIsEmpty("QUILLMERE_LOG"))
        qputenv("QUILLMERE_LOG", QFile::encodeName(home.filePath(QStringLiteral("quillmere-test.log"))));
    // Settings overrides of the developer's shell must not leak into the tests.
    for (const char* name : {"QUILLMERE_CONFIG", "QUILLMERE_PROVIDER", "QUILLMERE_DATA_SOURCE",
                             "QUILLMERE_INITIAL_CATALOG", "QUILLMERE_USER_ID", "QUILLMERE_PASSWORD"})
        qunsetenv(name);

    int rc = 0;
    {
        TestApplication app(argc, argv);
        rc = RUN_ALL_TESTS();
    }
    return rc;
}
