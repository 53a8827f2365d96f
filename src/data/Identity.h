#pragma once

#include <QString>

namespace qm::identity {

// The program's identity, set once here and in the top-level CMakeLists.txt (the
// version): the name Qt gives the windows' class, the desktop entry's id, what
// --version prints.

// "Quillmere": the application name and the class of its windows (StartupWMClass).
QString applicationName();
QString organizationName();
QString organizationDomain();
// The reverse-DNS id of the desktop entry, the icons and the AppStream file.
QString desktopId();
// The project's version, "0.1".
QString version();
// "<program> <version>", the first line of --version.
QString versionLine(const QString& program);

// Sets the application and organisation names and domain and the version on
// QCoreApplication; callable before the application object exists.
void applyTo(const QString& applicationName);

} // namespace qm::identity
