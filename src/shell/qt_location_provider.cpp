/*
 * Asks Qt's default positioning source for one location and reports the outcome through a
 * callback. The request is queued to the GUI thread, where a source is created and its fixes and
 * errors are fed into a shared request object. That object decides when the request ends; its
 * report then shuts the source down and reaches the caller.
 */
#include "shell/qt_location_provider.h"

#include "core/clock.h"
#include "platform/location_request.h"
#include "shell/qt_main_thread_timers.h"

#include <QCoreApplication>
#include <QGeoPositionInfoSource>
#include <QMetaObject>
#include <QPointer>

namespace zorlan::shell {

QtLocationProvider::QtLocationProvider() : timers_(std::make_shared<QtMainThreadTimers>()) {}

QtLocationProvider::~QtLocationProvider() = default;

void QtLocationProvider::zorlan_request_location(Completion completion) {
  // The source and its signals live on the GUI thread; the caller is never held.
  QMetaObject::invokeMethod(
      QCoreApplication::instance(),
      [this, completion = std::move(completion)]() mutable {
        // This runs later from the event loop, so the provider must still exist by then.
        start_on_main_thread(std::move(completion));
      },
      Qt::QueuedConnection);
}

void QtLocationProvider::start_on_main_thread(Completion completion) {
  QGeoPositionInfoSource* source =
      QGeoPositionInfoSource::createDefaultSource(QCoreApplication::instance());
  // The source goes with the report, whichever ends the request.
  QPointer<QGeoPositionInfoSource> held(source);
  auto request = platform::ZorlanLocationRequest::create(
      [held, completion = std::move(completion)](const platform::LocationReport& report) {
        // Null when no source could be created or when it has already been destroyed.
        if (held) {
          held->stopUpdates();
          // Drops the signal handlers, and with them their shared hold on the request.
          held->disconnect();
          // The report can come from inside one of the source's own signals, so deletion waits for
          // the event loop.
          held->deleteLater();
        }
        completion(report);
      },
      core::system_clock(), *timers_);
  request->start(source != nullptr);
  // The request may already have finished inside start(), and its report has then given up the
  // source.
  if (source == nullptr || request->finished()) {
    return;
  }
  // A kilometre is enough: no satellites.
  source->setPreferredPositioningMethods(QGeoPositionInfoSource::NonSatellitePositioningMethods);
  QObject::connect(source, &QGeoPositionInfoSource::positionUpdated, source,
                   [request](const QGeoPositionInfo& info) {
                     // A negative accuracy marks a fix that came without one.
                     const double accuracy =
                         info.hasAttribute(QGeoPositionInfo::HorizontalAccuracy)
                             ? info.attribute(QGeoPositionInfo::HorizontalAccuracy)
                             : -1.0;
                     // Qt gives milliseconds and the fix takes seconds: 1500 becomes 1.5.
                     request->on_fix({info.coordinate().latitude(), info.coordinate().longitude(),
                                      accuracy,
                                      static_cast<double>(info.timestamp().toMSecsSinceEpoch()) /
                                          1000.0});
                   });
  QObject::connect(source, &QGeoPositionInfoSource::errorOccurred, source,
                   [request](QGeoPositionInfoSource::Error error) {
                     switch (error) {
                     case QGeoPositionInfoSource::NoError:
                       request->on_error(0);
                       break;
                     case QGeoPositionInfoSource::AccessError:
                       request->on_error(1);
                       break;
                     // Covers the remaining errors, a timeout of Qt's own among them.
                     default:
                       request->on_error(2);
                       break;
                     }
                   });
  // Called only after both signals are connected, so that an answer given at once is heard.
  source->requestUpdate(static_cast<int>(
      std::chrono::milliseconds(platform::ZorlanLocationRequest::kTimeLimit).count()));
  // A missing service answers through errorOccurred above, at once or later.
}

} // namespace zorlan::shell
