#include "updates/UpdateService.h"

#include "BundleInfo.h"
#include "base/Errors.h"
#include "updates/UpdatesLogging.h"

#include <QUrl>
#include <exception>

UpdateService::Configuration UpdateService::Configuration::fromBundle()
{
    Configuration configuration;
    if (const QString feed = BundleInfo::updateFeed(); !feed.isEmpty())
        configuration.feed = feed;
    if (const QString key = BundleInfo::updatePublicKey(); !key.isEmpty())
        configuration.publicKey = key;
    return configuration;
}

UpdateService::UpdateService(Configuration configuration, std::unique_ptr<UpdateFramework> framework,
                             AlertPresenter presentAlert, QObject *parent)
    : QObject(parent), m_configuration(std::move(configuration)), m_framework(std::move(framework)),
      m_presentAlert(std::move(presentAlert))
{
}

UpdateService::~UpdateService() = default;

QString UpdateService::noFeedText()
{
    return QStringLiteral("This build has no configured update feed.");
}

QString UpdateService::couldNotStartText()
{
    return QStringLiteral("The updater could not start.");
}

QString UpdateService::unavailableTitle()
{
    return QStringLiteral("Updates unavailable");
}

namespace {
// A refusal without words would leave the settings row and the alert blank.
QString reasonOrDefault(const QString &reason)
{
    return reason.trimmed().isEmpty() ? UpdateService::couldNotStartText() : reason;
}

// True when the feed address is one this build may update from: https anywhere, plain http only
// from the loopback address.
bool isAcceptableFeed(const QString &feed)
{
    const QUrl url(feed, QUrl::StrictMode);
    if (feed.isEmpty() || !url.isValid())
        return false;
    // QUrl lower-cases the scheme it reports, but only the exact lower-case forms are accepted, so the
    // text as written is checked too.
    if (url.scheme() == QLatin1String("https") && feed.startsWith(QLatin1String("https:")))
        return true;
    return url.scheme() == QLatin1String("http") && feed.startsWith(QLatin1String("http:")) &&
           url.host() == QLatin1String("127.0.0.1");
}
} // namespace

void UpdateService::startUpdater()
{
    // The decision is taken once per run; there is no retry.
    if (m_started)
        return;
    m_started = true;

    const bool configured =
        m_configuration.feed && isAcceptableFeed(*m_configuration.feed) && m_configuration.publicKey.has_value();
    if (!configured || !m_framework) {
        m_framework.reset();
        setUpdateError(noFeedText());
        return;
    }

    std::unique_ptr<UpdateFramework> candidate = std::move(m_framework);
    try {
        candidate->start();
    } catch (const std::exception &error) {
        const QString reason = userMessage(error);
        qCWarning(lcUpdates) << "The updater could not start:" << reason;
        setUpdateError(reasonOrDefault(reason));
        return;
    }
    m_updater = std::move(candidate);
    setUpdateError(std::nullopt);
}

void UpdateService::checkForUpdates()
{
    if (m_updater) {
        m_updater->checkForUpdates();
        return;
    }
    if (m_presentAlert)
        m_presentAlert(unavailableTitle(), m_updateError.value_or(couldNotStartText()));
}

void UpdateService::setUpdateError(std::optional<QString> error)
{
    if (m_updateError == error)
        return;
    m_updateError = std::move(error);
    emit updateErrorChanged();
}
