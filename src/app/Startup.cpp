#include "app/Startup.h"

#include "app/FrmMain.h"
#include "archives/FrmArchives.h"
#include "classes/FrmClass.h"
#include "controls/Icons.h"
#include "controls/MessageBox.h"
#include "data/Connection.h"
#include "data/Error.h"
#include "data/Log.h"
#include "data/Settings.h"
#include "domain/Session.h"
#include "evaluations/FrmScore.h"
#include "import/FrmImport.h"
#include "query/FrmQuery.h"
#include "records/FrmRecord.h"
#include "stats/FrmStats.h"
#include "students/FrmStudent.h"
#include "users/FrmLogin.h"
#include "users/FrmPwdEdit.h"
#include "users/FrmUser.h"

#include <QApplication>
#include <QDir>
#include <QFont>
#include <QHash>
#include <QLibraryInfo>
#include <QLocale>
#include <QLockFile>
#include <QScreen>
#include <QStandardPaths>
#include <QStyleFactory>
#include <QTranslator>

#include <cstdlib>

namespace qm::app {

namespace {

// Texts of Qt's file dialogs that Qt's own Chinese translation leaves in English
// (the type column of the file list).
class PlatformTexts final : public QTranslator
{
public:
    using QTranslator::QTranslator;

    QString translate(const char* context, const char* source, const char*, int) const override
    {
        if (qstrcmp(context, "QAbstractFileIconProvider") != 0)
            return {};
        static const QHash<QByteArray, QString> texts{
            {"Folder", QStringLiteral("文件夹")},     {"File Folder", QStringLiteral("文件夹")},
            {"File", QStringLiteral("文件")},         {"%1 File", QStringLiteral("%1 文件")},
            {"Drive", QStringLiteral("驱动器")},      {"Alias", QStringLiteral("别名")},
            {"Shortcut", QStringLiteral("快捷方式")},
        };
        return texts.value(QByteArray(source));
    }

    bool isEmpty() const override { return false; }
};

} // namespace

void useChineseLocale()
{
    // The interface is Chinese whatever the system's locale: dates, numbers and Qt's
    // own dialogs follow Chinese (China) through Qt's default locale. The locale
    // environment stays the user's: the C library, input methods and the window
    // system's title property keep reading it, and a locale that is not installed
    // there would drop them to plain ASCII.
    QLocale::setDefault(QLocale(QLocale::Chinese, QLocale::China));
}

void applyLook()
{
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    QFont font;
    font.setFamilies({QStringLiteral("SimSun"), QStringLiteral("宋体"), QStringLiteral("Noto Sans CJK SC"),
                      QStringLiteral("Noto Sans CJK"), QStringLiteral("WenQuanYi Micro Hei")});
    font.setPointSize(10);
    QApplication::setFont(font);
    useChineseLocale();
    QApplication::setWindowIcon(qm::ui::icon(QStringLiteral("imgGlobalFolder")));
    auto* translator = new QTranslator(qApp);
    if (translator->load(QStringLiteral("qtbase_zh_CN"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QApplication::installTranslator(translator);
    QApplication::installTranslator(new PlatformTexts(qApp));
}

void registerCommands(FrmMain& frame)
{
    frame.registerWindow(QStringLiteral("mnu1_1"), [] { return new FrmClass; });
    frame.registerWindow(QStringLiteral("mnu1_2"), [] { return new FrmStudent; });
    frame.registerWindow(QStringLiteral("mnu1_3"), [] { return new FrmImport; });
    frame.registerWindow(QStringLiteral("mnu2_1"), [] { return new FrmPrize; });
    frame.registerWindow(QStringLiteral("mnu2_2"), [] { return new FrmPunish; });
    frame.registerWindow(QStringLiteral("mnu2_3"), [] { return new FrmGrade; });
    frame.registerWindow(QStringLiteral("mnu2_4"), [] { return new FrmScore; });
    frame.registerWindow(QStringLiteral("mnu2_5"), [] { return new FrmArchives; });
    frame.registerWindow(QStringLiteral("mnu2_6"), [] { return new FrmStats; });
    frame.registerWindow(QStringLiteral("mnu3"), [] { return new FrmQuery; });
    frame.setStudentShower([](QWidget* content, const QString& classId, const QString& stuId) {
        if (auto* students = qobject_cast<FrmStudent*>(content))
            students->showStudent(classId, stuId);
    });
    frame.registerWindow(QStringLiteral("mnu4_1"), [] { return new FrmUser; });
    frame.registerDialog(QStringLiteral("mnu4_2"), [](QWidget* parent) {
        FrmPwdEdit dialog(parent);
        dialog.exec();
    });
}

SingleInstance::SingleInstance(const QString& lockPath) : m_lock(std::make_unique<QLockFile>(lockPath))
{
    m_lock->setStaleLockTime(0);
}

SingleInstance::~SingleInstance() = default;

bool SingleInstance::acquire()
{
    return m_lock->tryLock(0);
}

void SingleInstance::release()
{
    m_lock->unlock();
}

QString SingleInstance::defaultLockPath()
{
    QString dir = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (dir.isEmpty())
        dir = QDir::tempPath();
    return QDir(dir).filePath(QStringLiteral("quillmere.lock"));
}

QString openSessionConnection()
{
    qm::Connection& conn = qm::session::Conn();
    try {
        conn.setSettings(qm::loadSettings());
        conn.open();
        return {};
    } catch (const qm::Error& e) {
        const QString text = conn.isOpen() ? e.message() : QStringLiteral("数据库连接失败");
        conn.close();
        return text;
    }
}

int run(int argc, char** argv)
{
    useChineseLocale();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quillmere"));
    QApplication::setOrganizationName(QStringLiteral("Quillmere"));
    // The run ends through the shutdown only, never because a window was the last to close.
    QApplication::setQuitOnLastWindowClosed(false);
    applyLook();

    static SingleInstance instance;
    if (!instance.acquire()) {
        qm::ui::notice(nullptr, QStringLiteral("程序已运行"));
        return 1;
    }
    qm::session::setExitAction([] {
        instance.release();
        std::_Exit(0);
    });

    const QString failure = openSessionConnection();
    if (!failure.isEmpty()) {
        qm::ui::notice(nullptr, failure);
        instance.release();
        return 1;
    }
    QObject::connect(&qm::session::events(), &qm::session::Events::loggedIn, &app, [] {
        auto* frame = new FrmMain;
        registerCommands(*frame);
        // Maximised; the geometry is set as well for desktops without a window manager.
        if (const QScreen* screen = frame->screen())
            frame->setGeometry(screen->availableGeometry());
        frame->showMaximized();
    });
    auto* login = new FrmLogin;
    login->show();
    const int code = QApplication::exec();
    // The run ends through the shutdown; reaching here means the event loop was stopped from outside.
    qm::session::shutdown();
    return code;
}

} // namespace qm::app
