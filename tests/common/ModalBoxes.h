#pragma once
// Answering the message boxes a test makes the panel show.

#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QStringList>
#include <QTimer>

// Closes the next modal box that appears.
inline void CloseNextBox() {
    QTimer::singleShot(0, [] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget()))
            box->done(QMessageBox::Ok);
        else
            CloseNextBox();
    });
}

// Closes every message box that appears while it lives, keeping what each said.
class BoxCloser {
public:
    BoxCloser() {
        m_timer.setInterval(5);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            // A box told to close stays the active one until its own loop has returned.
            if (box && box != m_closing) {
                m_closing = box;
                texts.append(box->text());
                box->done(QMessageBox::Ok);
            }
        });
        m_timer.start();
    }
    QStringList texts;

private:
    QTimer m_timer;
    QPointer<QMessageBox> m_closing;
};
