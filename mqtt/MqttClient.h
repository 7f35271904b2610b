#pragma once
// A connection to an MQTT broker (MQTT 5 over libmosquitto) that never holds up the caller: the
// library's own thread talks to the broker, reconnects with a growing pause (1 s to 60 s) when the
// broker is away or refuses, and its news arrives here in the owner's thread as signals. Publishing only
// queues the message.

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

struct mosquitto;
struct mosquitto_message;
struct mqtt5__property;

class MqttClient : public QObject {
    Q_OBJECT
public:
    struct Options {
        QString host = QStringLiteral("localhost");
        int port = 1883;
        bool tls = false;
        QString caFile; // with tls: the CA to verify the broker by; empty: the system's store
        QString certFile;
        QString keyFile;
        QString username;
        QByteArray password;
        QString clientId;
        // Published by the broker, retained, when this client goes away without saying goodbye.
        QString willTopic;
        QByteArray willPayload;
        int keepAliveS = 30;
        int reconnectMinS = 1;
        int reconnectMaxS = 60;
    };

    explicit MqttClient(QObject* parent = nullptr);
    ~MqttClient() override;

    // Starts connecting in the background; false with the reason when the options cannot be used
    // (a certificate that cannot be read, an invalid id). A broker that is away is no error: the
    // client keeps trying.
    bool Start(const Options& options, QString* error);
    // Publishes `lastTopic` (retained, when given), waits up to `waitMs` for what is queued to go
    // out, and disconnects.
    void Stop(const QString& lastTopic = {}, const QByteArray& lastPayload = {}, int waitMs = 2000);
    bool IsConnected() const { return m_connected; }

    // Queues a message; false when the client is not started or the message is invalid. QoS 1
    // messages published while the broker is away wait for it in the library's queue.
    bool Publish(const QString& topic, const QByteArray& payload, int qos, bool retain);
    // Subscribed now and again after every reconnection.
    void Subscribe(const QString& filter, int qos = 1);

signals:
    // The broker accepted the connection (again).
    void connected();
    // The connection was refused or lost; `reason` in the library's words. The client tries again.
    void disconnected(const QString& reason);
    // The broker refused a message it was given (its ACL, a quota); said once until it takes one again.
    void publishRefused(const QString& reason);
    // A message on a subscribed topic; `user` is the MQTT 5 user property "user" when it has one.
    void message(const QString& topic, const QByteArray& payload, const QString& user);

private:
    static void OnConnect(mosquitto*, void* self, int rc, int flags, const mqtt5__property* props);
    static void OnDisconnect(mosquitto*, void* self, int rc, const mqtt5__property* props);
    static void OnMessage(mosquitto*, void* self, const mosquitto_message* msg, const mqtt5__property* props);
    void SubscribeAll();
    // The client's thread: runs the library's loop, and after an error that ends it (TLS, a host name
    // that does not resolve) starts it again after a pause that doubles up to the maximum.
    void Run(QByteArray host, int port, int keepAliveS, int minS, int maxS);
    bool Stopping();
    void Report(const QString& reason);

    mosquitto* m_mosq = nullptr;
    bool m_started = false;
    bool m_connected = false;
    QStringList m_filters;
    QList<int> m_filterQos;
    std::thread m_thread;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_stopping = false;              // under m_mutex
    std::atomic<bool> m_refusing = false; // the broker refused the last message it answered
    std::atomic<int> m_ackedMid = -1;     // the message the broker acknowledged last
    std::atomic<bool> m_linkUp = false;   // the broker accepted a connection since the loop last ended
};
