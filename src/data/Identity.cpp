/*
 * Returns the fixed names and the version as strings; applyTo copies them to QCoreApplication,
 * with the application name left to its caller.
 */
#include "data/Identity.h"

#include "QuillmereVersion.h"

#include <QCoreApplication>

namespace qm::identity {

QString applicationName()
{
    return QStringLiteral("Quillmere");
}

QString organizationName()
{
    return QStringLiteral("Quillmere");
}

QString organizationDomain()
{
    return QStringLiteral("quillmere.org");
}

QString desktopId()
{
    return QStringLiteral("org.quillmere.Quillmere");
}

QString version()
{
    return QStringLiteral(QM_VERSION);
}

QString versionLine(const QString& program)
{
    // Both values go into one arg call, so a %2 inside `program` is not replaced by the version.
    return QStringLiteral("%1 %2").arg(program, version());
}

void applyTo(const QString& name)
{
    QCoreApplication::setApplicationName(name);
    QCoreApplication::setOrganizationName(organizationName());
    QCoreApplication::setOrganizationDomain(organizationDomain());
    QCoreApplication::setApplicationVersion(version());
}

} // namespace qm::identity
