/*
 * Obtains the password for Admin in one of three ways: drawn at random, read from the first line
 * of a file, or typed twice at a terminal. Typed input goes through readHidden, which has one
 * version for the Windows console and one for POSIX terminals, and is then tested by
 * passwordProblem. The other two routes return their text untested, so a caller that reads a file
 * has to call passwordProblem itself.
 */
#include "setup/AdminPassword.h"

#include "data/Error.h"
#include "setup/Failure.h"

#include <QFile>
#include <QStringDecoder>

#include <sodium.h>

#include <cstdio>
#include <string>

#ifdef Q_OS_WIN
#include <io.h>
#include <windows.h>
#else
#include <csignal>
#include <termios.h>
#include <unistd.h>
#endif

namespace qm::setup {

QString generatedPasswordAlphabet()
{
    return QStringLiteral("ABCDEFGHJKLMNPQRSTUVWXYZabcdefghjkmnpqrstuvwxyz23456789");
}

QString generatePassword()
{
    // sodium_init returns 1 when the library is already set up, so only a negative value is a
    // failure and repeated calls are fine.
    if (sodium_init() < 0)
        throw Error(ErrorCode::Unexpected, QStringLiteral("sodium_init failed"));
    const QString alphabet = generatedPasswordAlphabet();
    QString password;
    for (int i = 0; i < kGeneratedPasswordLength; ++i)
        password.append(alphabet.at(int(randombytes_uniform(uint32_t(alphabet.size())))));
    return password;
}

QString readPasswordFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw Failure(ExitFailed, standardMessage(int(ErrorCode::FileOpenFailed)) + QStringLiteral("：") + path);
    // An empty file also gives an empty line; the error state tells it from a failed read, and the
    // empty password is left for passwordProblem to report.
    QByteArray line = file.readLine(4096);
    if (line.isEmpty() && file.error() != QFileDevice::NoError)
        throw Failure(ExitFailed, standardMessage(int(ErrorCode::FileReadFailed)) + QStringLiteral("：") + path);
    while (line.endsWith('\n') || line.endsWith('\r'))
        line.chop(1);
    if (line.startsWith("\xEF\xBB\xBF"))
        line.remove(0, 3);
    // Bytes that are not UTF-8 would be stored as U+FFFD, a password nobody can type.
    QStringDecoder decode(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // Assigning to a QString is what runs the decoder, so hasError() has a meaning only after this
    // line.
    QString password = decode(line);
    sodium_memzero(line.data(), size_t(line.size()));
    if (decode.hasError()) {
        password.fill(QLatin1Char(' '));
        throw Failure(
            ExitFailed,
            QStringLiteral("密码文件 %1 的第一行不是 UTF-8 文本，请以 UTF-8 编码保存该文件（未做任何修改）").arg(path));
    }
    return password;
}

QString passwordProblem(const QString& password)
{
    if (password.isEmpty())
        return QStringLiteral("管理员密码不能为空");
    // size() counts UTF-16 units, so a character outside the basic plane, such as an emoji, counts
    // as two.
    if (password.size() > kMaxPasswordLength)
        return QStringLiteral("管理员密码最多 %1 个字符（登录框只能输入 %1 个字符）").arg(kMaxPasswordLength);
    for (const QChar c : password) {
        if (c.category() == QChar::Other_Control)
            return QStringLiteral("管理员密码不能包含控制字符");
    }
    return {};
}

#ifdef Q_OS_WIN

bool standardInputIsTerminal()
{
    return _isatty(_fileno(stdin)) != 0;
}

namespace {

// One line typed on the console with echo off; false when input ended.
bool readHidden(QString& line)
{
    const HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
    DWORD mode = 0;
    GetConsoleMode(in, &mode);
    SetConsoleMode(in, mode & ~DWORD(ENABLE_ECHO_INPUT));
    bool ended = false;
    line.clear();
    // One read returns at most 128 units, so a longer line arrives in pieces until one of them
    // brings the newline.
    for (;;) {
        wchar_t buffer[128];
        DWORD count = 0;
        if (!ReadConsoleW(in, buffer, 128, &count, nullptr) || count == 0) {
            ended = true;
            break;
        }
        line += QString::fromWCharArray(buffer, int(count));
        SecureZeroMemory(buffer, sizeof buffer);
        if (line.contains(QLatin1Char('\n')))
            break;
    }
    SetConsoleMode(in, mode);
    std::fputs("\n", stderr);
    const int end = line.indexOf(QLatin1Char('\n'));
    if (end >= 0)
        line.truncate(end);
    if (line.endsWith(QLatin1Char('\r')))
        line.chop(1);
    // Text typed before the input ended still counts as a line; false means an end with nothing
    // typed.
    return !ended || !line.isEmpty();
}

} // namespace

#else

bool standardInputIsTerminal()
{
    return isatty(STDIN_FILENO) != 0;
}

namespace {

// Global because a signal handler cannot be handed the saved settings; readHidden fills it before
// it installs the handler.
termios g_savedTerminal;

// Puts the terminal back when the user interrupts while echo is off, then dies of the signal.
extern "C" void restoreTerminalAndDie(int signal)
{
    tcsetattr(STDIN_FILENO, TCSAFLUSH, &g_savedTerminal);
    std::signal(signal, SIG_DFL);
    // The signal stays blocked while its handler runs, so the default action follows when the
    // handler returns.
    std::raise(signal);
}

// One line typed on the terminal with echo off; false when input ended.
bool readHidden(QString& line)
{
    const int caught[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
    struct sigaction previous[4];
    bool echoOff = false;
    if (tcgetattr(STDIN_FILENO, &g_savedTerminal) == 0) {
        struct sigaction action = {};
        action.sa_handler = restoreTerminalAndDie;
        sigemptyset(&action.sa_mask);
        // The handlers go in before echo is turned off, so an interrupt in between cannot leave
        // the terminal silent.
        for (int i = 0; i < 4; ++i)
            sigaction(caught[i], &action, &previous[i]);
        termios quiet = g_savedTerminal;
        quiet.c_lflag &= ~tcflag_t(ECHO);
        // ECHONL still shows the newline, so the cursor moves on after Enter without the extra
        // write the Windows version needs.
        quiet.c_lflag |= ECHONL;
        echoOff = tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet) == 0;
    }
    std::string bytes;
    bool ended = true;
    for (int c = std::getchar(); c != EOF; c = std::getchar()) {
        if (c == '\n') {
            ended = false;
            break;
        }
        bytes.push_back(char(c));
    }
    if (echoOff) {
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &g_savedTerminal);
        for (int i = 0; i < 4; ++i)
            sigaction(caught[i], &previous[i], nullptr);
    }
    if (!bytes.empty() && bytes.back() == '\r')
        bytes.pop_back();
    line = QString::fromLocal8Bit(bytes.data(), qsizetype(bytes.size()));
    sodium_memzero(bytes.data(), bytes.size());
    return !ended || !line.isEmpty();
}

} // namespace

#endif

QString promptPassword()
{
    QString first;
    QString second;
    // The 20 is written out in this text and has to change together with kMaxPasswordLength.
    std::fputs("请输入管理员 Admin 的密码（不回显，最多 20 个字符）：", stderr);
    std::fflush(stderr);
    if (!readHidden(first))
        throw Failure(ExitFailed, QStringLiteral("没有输入密码，未做任何修改"));
    const QString problem = passwordProblem(first);
    if (!problem.isEmpty())
        throw Failure(ExitFailed, problem);
    std::fputs("请再次输入密码：", stderr);
    std::fflush(stderr);
    // Input that ends at the second prompt is reported as a mismatch too.
    if (!readHidden(second) || second != first)
        throw Failure(ExitFailed, QStringLiteral("两次输入的密码不一致，未做任何修改"));
    return first;
}

} // namespace qm::setup
