/*
 * Wraps libmosquitto in a QObject. Start sets up an MQTT v5 client and runs the network loop on
 * its own std::thread. Library callbacks on that thread hand each event to the owner's thread as
 * queued calls, and only there is m_connected changed and signals emitted. After a failure the
 * loop thread reconnects with a pause that doubles from the minimum to the maximum, reset once a
 * connection came up. Stop sets m_stopping under m_mutex, wakes the thread and joins it. Publish
 * and Subscribe run on the owner's thread while the loop runs.
 */
#include "MqttClient.h"

#include <QFile>
#include <QMetaObject>
#include <QThread>

#include <mosquitto.h>
#include <mqtt_protocol.h>

#include <chrono>
#include <mutex>

namespace {

// The library is set up once per process, for every client.
std::once_flag g_libraryReady;

QString ErrorText(int rc) {
    return QString::fromUtf8(mosquitto_strerror(rc));
}

} // namespace

MqttClient::MqttClient(QObject* parent) : QObject(parent) {}

// Nothing is published on the way out and nothing is waited for. Stop returns at once when the
// client was never started.
MqttClient::~MqttClient() {
    Stop({}, {}, 0);
    if (m_mosq)
        mosquitto_destroy(m_mosq);
}

bool MqttClient::Start(const Options& o, QString* error) {
    std::call_once(g_libraryReady, [] { mosquitto_lib_init(); });
    // Destroys a half-built client and nulls m_mosq, so that the destructor does not destroy it a
    // second time.
    const auto fail = [&](const QString& why) {
        if (error)
            *error = why;
        if (m_mosq) {
            mosquitto_destroy(m_mosq);
            m_mosq = nullptr;
        }
        return false;
    };
    // An empty client id passes nullptr, letting the library choose one. The session is clean, and
    // `this` is the user data each static callback casts back.
    m_mosq = mosquitto_new(o.clientId.isEmpty() ? nullptr : o.clientId.toUtf8().constData(), true, this);
    if (!m_mosq)
        return fail(QStringLiteral("cannot make an MQTT client (client id \"%1\")").arg(o.clientId));
    mosquitto_int_option(m_mosq, MOSQ_OPT_PROTOCOL_VERSION, MQTT_PROTOCOL_V5);
    mosquitto_connect_v5_callback_set(m_mosq, &MqttClient::OnConnect);
    mosquitto_disconnect_v5_callback_set(m_mosq, &MqttClient::OnDisconnect);
    mosquitto_message_v5_callback_set(m_mosq, &MqttClient::OnMessage);
    mosquitto_publish_v5_callback_set(
        m_mosq, [](mosquitto*, void* self, int mid, int reason, const mosquitto_property*) {
            auto* client = static_cast<MqttClient*>(self);
            // Stop compares this with the mid of its last publish to know when the broker took it.
            client->m_ackedMid = mid;
            // Said once until the broker takes a message again: an ACL that refuses a topic refuses it every
            // time.
            if (reason < 128) {
                client->m_refusing = false;
            } else if (!client->m_refusing.exchange(true)) {
                const QString why = QString::fromUtf8(mosquitto_reason_string(reason));
                QMetaObject::invokeMethod(
                    client, [client, why] { emit client->publishRefused(why); }, Qt::QueuedConnection);
            }
        });
    mosquitto_reconnect_delay_set(m_mosq, unsigned(o.reconnectMinS), unsigned(o.reconnectMaxS), true);
    if (!o.username.isEmpty()) {
        // A password is passed only when it is non-empty, and the user name only when it is set.
        const int rc = mosquitto_username_pw_set(m_mosq, o.username.toUtf8().constData(),
                                                 o.password.isEmpty() ? nullptr : o.password.constData());
        if (rc != MOSQ_ERR_SUCCESS)
            return fail(QStringLiteral("MQTT user name: %1").arg(ErrorText(rc)));
    }
    if (!o.willTopic.isEmpty()) {
        const QByteArray topic = o.willTopic.toUtf8();
        // The broker keeps this will retained at QoS 1 and publishes it when the link drops
        // without a clean disconnect.
        const int rc = mosquitto_will_set(m_mosq, topic.constData(), int(o.willPayload.size()),
                                          o.willPayload.constData(), 1, true);
        if (rc != MOSQ_ERR_SUCCESS)
            return fail(QStringLiteral("MQTT last will on %1: %2").arg(o.willTopic, ErrorText(rc)));
    }
    if (o.tls) {
        // A named file that is missing fails Start with its path before the library sees it.
        for (const QString& file : {o.caFile, o.certFile, o.keyFile})
            if (!file.isEmpty() && !QFile::exists(file))
                return fail(QStringLiteral("TLS file %1 does not exist").arg(file));
        // Without a CA file, the system's certificates and the /etc/ssl/certs directory are used.
        if (o.caFile.isEmpty())
            mosquitto_int_option(m_mosq, MOSQ_OPT_TLS_USE_OS_CERTS, 1);
        const QByteArray ca = QFile::encodeName(o.caFile), cert = QFile::encodeName(o.certFile),
                         key = QFile::encodeName(o.keyFile);
        int rc = mosquitto_tls_set(
            m_mosq, ca.isEmpty() ? nullptr : ca.constData(), ca.isEmpty() ? "/etc/ssl/certs" : nullptr,
            cert.isEmpty() ? nullptr : cert.constData(), key.isEmpty() ? nullptr : key.constData(), nullptr);
        if (rc != MOSQ_ERR_SUCCESS)
            return fail(QStringLiteral("TLS: %1").arg(ErrorText(rc)));
        // The broker's certificate and its host name are checked: never the insecure mode.
        mosquitto_tls_insecure_set(m_mosq, false);
        // A value of 1 makes the library verify the broker's certificate.
        rc = mosquitto_tls_opts_set(m_mosq, 1, nullptr, nullptr);
        if (rc != MOSQ_ERR_SUCCESS)
            return fail(QStringLiteral("TLS: %1").arg(ErrorText(rc)));
    }
    // Published from the owner's thread while the client's thread runs the loop.
    mosquitto_threaded_set(m_mosq, true);
    // m_stopping is reset before the thread starts, and m_started lets Publish and Stop act.
    m_stopping = false;
    m_started = true;
    // The host is captured as UTF-8 bytes and the options by value, so the thread needs nothing
    // from `o` after Start returns.
    m_thread = std::thread([this, host = o.host.toUtf8(), o] {
        Run(host, o.port, o.keepAliveS, o.reconnectMinS, o.reconnectMaxS);
    });
    return true;
}

void MqttClient::Run(QByteArray host, int port, int keepAliveS, int minS, int maxS) {
    int pauseS = minS;
    // A failed first connect skips the inner loop and goes straight to the retry pause.
    int rc = mosquitto_connect(m_mosq, host.constData(), port, keepAliveS);
    for (;;) {
        // Waits at most a fifth of a second for the sockets, so that Stop is never kept waiting long.
        while (rc == MOSQ_ERR_SUCCESS && !Stopping())
            rc = mosquitto_loop(m_mosq, 200, 1);
        // OnConnect sets m_linkUp. After a session that came up, the next pause starts again at
        // the minimum.
        if (m_linkUp.exchange(false))
            pauseS = minS;
        std::unique_lock lock(m_mutex);
        if (m_stopping)
            return;
        // A refused connection was reported with the broker's reason already.
        if (rc != MOSQ_ERR_CONN_REFUSED)
            Report(ErrorText(rc) + QStringLiteral("; trying again in %1 s").arg(pauseS));
        // The predicate makes the wait return true as soon as Stop sets m_stopping and notifies,
        // instead of sleeping out the pause.
        if (m_wake.wait_for(lock, std::chrono::seconds(pauseS), [this] { return m_stopping; }))
            return;
        // With a minimum of 1 and a maximum of 30 the pauses run 1, 2, 4, 8, 16, 30, 30.
        pauseS = std::min(maxS, pauseS * 2);
        // The lock is released before the blocking reconnect, so Stop can take it meanwhile.
        lock.unlock();
        rc = mosquitto_reconnect(m_mosq);
    }
}

bool MqttClient::Stopping() {
    std::lock_guard lock(m_mutex);
    return m_stopping;
}

// Queued, so m_connected is changed and the signal emitted on the owner's thread.
void MqttClient::Report(const QString& reason) {
    QMetaObject::invokeMethod(
        this,
        [this, reason] {
            m_connected = false;
            emit disconnected(reason);
        },
        Qt::QueuedConnection);
}

// Only the first Stop after a Start acts. The last message is published at QoS 1 and retained, and
// only while connected.
void MqttClient::Stop(const QString& lastTopic, const QByteArray& lastPayload, int waitMs) {
    if (!m_started)
        return;
    m_started = false;
    int last = -1;
    if (m_connected && !lastTopic.isEmpty() &&
        mosquitto_publish(m_mosq, &last, lastTopic.toUtf8().constData(), int(lastPayload.size()),
                          lastPayload.constData(), 1, true) != MOSQ_ERR_SUCCESS)
        last = -1;
    // The last word is acknowledged by the broker before the goodbye, unless it is too slow to take it.
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
    // Polls every 5 ms until the broker acknowledges `last` or waitMs runs out. With waitMs 0 it
    // does not wait.
    while (last >= 0 && m_ackedMid != last && std::chrono::steady_clock::now() < until)
        QThread::msleep(5);
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_all();
    // Disconnecting makes mosquitto_loop return, and Run then sees m_stopping and returns, so the
    // join below ends.
    mosquitto_disconnect(m_mosq);
    m_thread.join();
    m_connected = false;
}

// Before Start or after Stop this returns false. Success means the library queued the message, not
// that the broker has it.
bool MqttClient::Publish(const QString& topic, const QByteArray& payload, int qos, bool retain) {
    if (!m_started)
        return false;
    const int rc = mosquitto_publish(m_mosq, nullptr, topic.toUtf8().constData(), int(payload.size()),
                                     payload.constData(), qos, retain);
    return rc == MOSQ_ERR_SUCCESS;
}

void MqttClient::Subscribe(const QString& filter, int qos) {
    // Filters are remembered so that SubscribeAll repeats them after every connect, since the
    // session is clean. While disconnected, a filter is only remembered.
    m_filters.append(filter);
    m_filterQos.append(qos);
    if (m_connected)
        mosquitto_subscribe(m_mosq, nullptr, filter.toUtf8().constData(), qos);
}

void MqttClient::SubscribeAll() {
    for (int i = 0; i < m_filters.size(); ++i)
        mosquitto_subscribe(m_mosq, nullptr, m_filters[i].toUtf8().constData(), m_filterQos[i]);
}

// The library's thread: everything is handed over to the owner's thread.

void MqttClient::OnConnect(mosquitto*, void* self, int rc, int, const mqtt5__property*) {
    // A non-zero rc is reported with the broker's reason. This is why Run does not report
    // MOSQ_ERR_CONN_REFUSED again.
    auto* client = static_cast<MqttClient*>(self);
    const QString reason = rc == 0 ? QString() : QString::fromUtf8(mosquitto_reason_string(rc));
    if (rc != 0) {
        client->Report(reason);
        return;
    }
    client->m_linkUp = true;
    // Subscribing and marking the link as up happen on the owner's thread, so they never race with
    // Subscribe.
    QMetaObject::invokeMethod(
        client,
        [client] {
            client->m_connected = true;
            client->SubscribeAll();
            emit client->connected();
        },
        Qt::QueuedConnection);
}

void MqttClient::OnDisconnect(mosquitto*, void* self, int rc, const mqtt5__property*) {
    auto* client = static_cast<MqttClient*>(self);
    const QString reason = rc == 0 ? QStringLiteral("disconnected") : ErrorText(rc);
    QMetaObject::invokeMethod(
        client,
        [client, reason] {
            // Emits only when the link was up, so a drop already announced by Report is not
            // announced twice.
            const bool was = client->m_connected;
            client->m_connected = false;
            if (was)
                emit client->disconnected(reason);
        },
        Qt::QueuedConnection);
}

void MqttClient::OnMessage(mosquitto*, void* self, const mosquitto_message* msg,
                           const mqtt5__property* props) {
    auto* client = static_cast<MqttClient*>(self);
    const QString topic = QString::fromUtf8(msg->topic);
    const QByteArray payload(static_cast<const char*>(msg->payload), msg->payloadlen);
    QString user;
    bool first = true;
    // The first read starts at the first property, and each later read skips the one just found.
    // Only the first "user" property's value is kept, and the library's copies of name and value
    // are freed each time.
    for (const mosquitto_property* p = props; p; first = false) {
        char* name = nullptr;
        char* value = nullptr;
        p = mosquitto_property_read_string_pair(p, MQTT_PROP_USER_PROPERTY, &name, &value, !first);
        if (!p)
            break;
        if (name && qstrcmp(name, "user") == 0 && user.isEmpty())
            user = QString::fromUtf8(value);
        free(name);
        free(value);
    }
    // Topic, payload and user are copies, and the lambda uses them after the callback has
    // returned.
    QMetaObject::invokeMethod(
        client, [client, topic, payload, user] { emit client->message(topic, payload, user); },
        Qt::QueuedConnection);
}
