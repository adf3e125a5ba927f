#pragma once
// The reader windows, loaded at first use: QtPdf and QtMultimedia (with the sound and codec
// libraries behind them) stay out of start-up until a document with a pinned spot is opened.
#include "ports/SpotReaderHost.h"

#include <QObject>
#include <QPointer>
#include <QStringList>

#include <functional>

class AppStore;

class LazySpotReaders : public QObject, public SpotReaderHost {
    Q_OBJECT

public:
    // Makes the real host (a child of parent), or answers null when it is not available.
    using Factory = std::function<SpotReaderHost *(AppStore *store, QObject *parent)>;

    // The reader module found at the first of paths that loads; none loading answers null.
    static Factory moduleFactory(QStringList paths = defaultModulePaths());
    // Beside the program, then in the installed library folder, then in the build tree.
    static QStringList defaultModulePaths();

    LazySpotReaders(AppStore *store, Factory factory, QObject *parent = nullptr);

    // The real host, made now if it was not yet; null when it cannot be.
    SpotReaderHost *load();

    QCoro::Task<> show(DocumentItem document, QUuid projectID) override;
    bool isShowing(QUuid projectID, QUuid documentID) const override;
    void close(std::optional<QUuid> projectID, std::optional<QSet<QUuid>> documentIDs) override;
    void park(QUuid projectID) override;
    QStringList visiblePaths(QUuid projectID) const override;

private:
    QPointer<AppStore> m_store;
    Factory m_factory;
    SpotReaderHost *m_host = nullptr; // a child of this object
    bool m_tried = false;
};
