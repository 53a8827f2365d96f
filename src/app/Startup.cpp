#include "app/Startup.h"

#include "app/FrmMain.h"
#include "archives/FrmArchives.h"
#include "backup/BackupWindows.h"
#include "changelog/FrmChangeLog.h"
#include "classes/FrmClass.h"
#include "controls/Icons.h"
#include "controls/MessageBox.h"
#include "data/Connection.h"
#include "data/Error.h"
#include "data/Identity.h"
#include "data/Log.h"
#include "data/Schema.h"
#include "data/Settings.h"
#include "domain/Session.h"
#include "evaluations/FrmScore.h"
#include "import/FrmImport.h"
#include "query/FrmQuery.h"
#include "records/FrmRecord.h"
#include "setup/Target.h"
#include "stats/FrmStats.h"
#include "students/FrmStudent.h"
#include "users/FrmLogin.h"
#include "users/FrmPwdEdit.h"
#include "users/FrmUser.h"

#include <QApplication>
#include <QDir>
#include <QFont>
#include <QHash>
#include <QIcon>
#include <QLibraryInfo>
#include <QLocale>
#include <QLockFile>
#include <QScreen>
#include <QStandardPaths>
#include <QStyleFactory>
#include <QTextStream>
#include <QTimer>
#include <QTranslator>

#include <cstdlib>

// Q_INIT_RESOURCE declares its function in the namespace it is used in: here, the global one.
static void initProgramIcons()
{
    Q_INIT_RESOURCE(icons);
}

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
    QApplication::setWindowIcon(programIcon());
    auto* translator = new QTranslator(qApp);
    if (translator->load(QStringLiteral("qtbase_zh_CN"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QApplication::installTranslator(translator);
    QApplication::installTranslator(new PlatformTexts(qApp));
}

QIcon programIcon()
{
    initProgramIcons();
    QIcon icon;
    for (const int size : {16, 24, 32, 48, 64, 128, 256})
        icon.addFile(QStringLiteral(":/app/icon%1.png").arg(size), QSize(size, size));
    return icon;
}

std::optional<int> answerCommandLine(const QStringList& arguments, QTextStream& out)
{
    for (const QString& arg : arguments.mid(1)) {
        if (arg == QLatin1String("--version")) {
            out << qm::identity::versionLine(QStringLiteral("quillmere")) << Qt::endl;
            return 0;
        }
        if (arg == QLatin1String("--help") || arg == QLatin1String("-h")) {
            out << QStringLiteral("quillmere：Quillmere 学生档案管理系统\n"
                                  "\n"
                                  "用法：quillmere [--version | --help]\n"
                                  "\n"
                                  "连接设置取自 %1（或环境变量 QUILLMERE_CONFIG 所指的文件）；\n"
                                  "数据库由 quillmere-db init 准备（见 quillmere-db --help 和 man quillmere）。\n")
                       .arg(qm::settingsFilePath())
                << Qt::flush;
            return 0;
        }
    }
    return std::nullopt;
}

QString preparationHint(const qm::ConnectionSettings& settings)
{
    if (!settings.readable || (!qm::setup::isSqlite(settings) && !qm::setup::isPostgres(settings)))
        return {};
    qm::Connection conn;
    conn.setSettings(settings);
    QStringList missing;
    qm::setup::Readiness readiness = qm::setup::Readiness::Prepared;
    try {
        readiness = qm::setup::openAndCheck(conn, missing);
    } catch (const qm::Error&) {
        return {}; // not reached at all: the settings or the server, not the preparation
    }
    conn.close();
    const QString target = qm::setup::describeTarget(settings);
    QString state;
    if (readiness == qm::setup::Readiness::Missing)
        state = QStringLiteral("%1 不存在").arg(target);
    else if (readiness == qm::setup::Readiness::Empty)
        state = QStringLiteral("%1 中没有数据表").arg(target);
    else
        return {};
    return QStringLiteral("数据库尚未准备：%1。\n"
                          "请先在终端中运行\n"
                          "    quillmere-db init\n"
                          "准备数据库；该命令显示管理员 Admin 的初始密码（只显示这一次）。"
                          "然后再启动 Quillmere，以 Admin 和该密码登录。")
        .arg(state);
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
    frame.registerWindow(QStringLiteral("mnu6_3"), [] { return new FrmChangeLog; });
    frame.registerDialog(QStringLiteral("mnu4_2"), [](QWidget* parent) {
        FrmPwdEdit dialog(parent);
        dialog.exec();
    });
    frame.registerDialog(QStringLiteral("mnu6_1"), qm::backup::ui::runBackupDialog);
    frame.registerDialog(QStringLiteral("mnu6_2"), qm::backup::ui::runRestoreDialog);
    frame.registerClosing(qm::backup::ui::runClosingBackup);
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
        // The program never changes the schema itself: an older one is upgraded by the
        // administrator, a newer one belongs to a newer program.
        const int version = qm::schemaVersion(conn);
        if (version != qm::kSchemaVersion) {
            qm::log::write(qm::log::Level::Error,
                           version < qm::kSchemaVersion
                               ? QStringLiteral("database schema version %1 is older than this program's %2: "
                                                "the administrator must run `quillmere-db upgrade`")
                                     .arg(version)
                                     .arg(qm::kSchemaVersion)
                               : QStringLiteral("database schema version %1 is newer than this program's %2: "
                                                "install the newer Quillmere")
                                     .arg(version)
                                     .arg(qm::kSchemaVersion));
            conn.close();
            return QStringLiteral("数据库连接失败");
        }
        return {};
    } catch (const qm::Error& e) {
        const QString text = conn.isOpen() ? e.message() : QStringLiteral("数据库连接失败");
        conn.close();
        return text;
    }
}

int run(int argc, char** argv)
{
    {
        QStringList arguments;
        for (int i = 0; i < argc; ++i)
            arguments << QString::fromLocal8Bit(argv[i]);
        QTextStream out(stdout);
        if (const std::optional<int> code = answerCommandLine(arguments, out))
            return *code;
    }
    useChineseLocale();
    // Before the application object, so that the first window's class (WM_CLASS,
    // the desktop entry's StartupWMClass) is the application name.
    qm::identity::applyTo(qm::identity::applicationName());
    QGuiApplication::setDesktopFileName(qm::identity::desktopId());
    QApplication app(argc, argv);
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
        qm::ui::notice(nullptr, failure, preparationHint(qm::loadSettings()));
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
    // Once the event loop runs with the dialog up; scripts that start the program
    // (the package check) wait for this line.
    QTimer::singleShot(0, login, [login] {
        if (login->isVisible())
            qm::log::write(
                qm::log::Level::Info,
                QStringLiteral("login dialog shown (%1)").arg(qm::identity::versionLine(QStringLiteral("quillmere"))));
    });
    const int code = QApplication::exec();
    // The run ends through the shutdown; reaching here means the event loop was stopped from outside.
    qm::session::shutdown();
    return code;
}

} // namespace qm::app
