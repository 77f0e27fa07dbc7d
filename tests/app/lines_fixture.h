#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

namespace vardel::test {

// Three fibers side by side; the middle one runs through the data's centre,
// where a new selection box stands.
inline QByteArray threeLines() {
    const QByteArray tensor = "0.7 0.2 0.1\n1 0 0 0 1 0 0 0 1\n0.6\n";
    return "3\n2\n-1 0 0\n" + tensor + "1 0 0\n" + tensor + "2\n-1 -1 0\n" + tensor + "1 -1 0\n" + tensor +
           "2\n-1 1 0\n" + tensor + "1 1 0\n" + tensor;
}

inline QString writeFile(const QString& path, const QByteArray& content) {
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly)) return {};
    f.write(content);
    return path;
}

inline QByteArray readFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

}  // namespace vardel::test
