#include "app/app_settings.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>

#include "app/ribbon_description.h"

namespace vardel {
namespace {

QSettings settings() { return QSettings(QString::fromLatin1(kSettingsOrganisation), QString::fromLatin1(kSettingsApplication)); }

}  // namespace

int applicationLook() {
    bool ok = false;
    const int look = settings().value(QStringLiteral("Settings/ApplicationLook"), kDefaultLook).toInt(&ok);
    return ok && look >= kFirstStoredLook && look <= kLastStoredLook ? look : kDefaultLook;
}

void setApplicationLook(int look) { settings().setValue(QStringLiteral("Settings/ApplicationLook"), look); }

namespace {

const QString kRecentFilesKey = QStringLiteral("Settings/RecentFiles");

void storeRecentFiles(const QStringList& files) { settings().setValue(kRecentFilesKey, files); }

}  // namespace

QStringList recentFiles() {
    QStringList files = settings().value(kRecentFilesKey).toStringList();
    files.removeAll(QString());
    files.removeDuplicates();
    while (files.size() > kMaxRecentFiles) files.removeLast();
    return files;
}

void addRecentFile(const QString& path) {
    const QString absolute = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    QStringList files = recentFiles();
    files.removeAll(absolute);
    files.prepend(absolute);
    while (files.size() > kMaxRecentFiles) files.removeLast();
    storeRecentFiles(files);
}

void removeRecentFile(const QString& path) {
    QStringList files = recentFiles();
    files.removeAll(path);
    storeRecentFiles(files);
}

QString lastDialogFolder() { return settings().value(QStringLiteral("Settings/LastFolder")).toString(); }

void setLastDialogFolder(const QString& folder) { settings().setValue(QStringLiteral("Settings/LastFolder"), folder); }

QString defaultFontPath() {
    static const char* const kCandidates[] = {
        "/usr/share/fonts/truetype/liberation/LiberationSans-Regular.ttf",
        "/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf",
        "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
        "/usr/share/fonts/TTF/DejaVuSans.ttf",
    };
    for (const char* c : kCandidates)
        if (QFileInfo::exists(QString::fromLatin1(c))) return QString::fromLatin1(c);
    return QString::fromLatin1(kCandidates[0]);
}

QString fontPathSetting() {
    const QString path = settings().value(QStringLiteral("Settings/FontPath")).toString();
    return path.isEmpty() ? defaultFontPath() : path;
}

QString frameTitleSetting() {
    const QString title = settings().value(QStringLiteral("Settings/Title")).toString();
    return title.isEmpty() ? QStringLiteral("Vardel") : title;
}

}  // namespace vardel
