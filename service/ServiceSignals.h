#pragma once
// SIGTERM and SIGINT stop the service cleanly, SIGHUP makes it read its configuration again. The
// handler only writes the signal's number to a socket; the event loop reads it and says which came.

#include <QObject>

class QSocketNotifier;

class ServiceSignals : public QObject {
    Q_OBJECT
public:
    // Takes over SIGTERM, SIGINT and SIGHUP; one object at a time. The destructor gives them back.
    explicit ServiceSignals(QObject* parent = nullptr);
    ~ServiceSignals() override;

signals:
    void stop(const QString& name); // "SIGTERM" or "SIGINT"
    void hangUp();

private:
    void readSignal();

    QSocketNotifier* m_notifier = nullptr;
};
