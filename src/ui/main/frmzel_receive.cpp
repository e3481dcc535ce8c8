// The receive commands of the main window: all accounts, one account, the auto-receive timer
// and "中止". The conversation itself is zel::ReceiveAccount (core/receive/retrieval.h), run
// on a thread of its own so that the windows take input while it runs.

#include <QAction>
#include <QCoreApplication>
#include <QMenu>
#include <QThread>
#include <QTimer>
#include <QToolButton>
#include <atomic>
#include <exception>
#include <map>

#include "core/qtext.h"
#include "core/receive/accounts.h"
#include "core/receive/retrieval.h"
#include "core/settings/families.h"
#include "core/settings/password.h"
#include "core/settings/settings_keys.h"
#include "ui/main/frmzel.h"
#include "ui/main/startup.h"
#include "ui/notices/frmnew.h"
#include "ui/notices/frmpopup.h"
#include "ui/shared/errors.h"

namespace keys = zel::keys;

void TFrmZel::BuildReceiveMenu() {
    mnRecieve->clear();
    int index = 0;
    for (const zel::SettingLine& line : zel::PopLines(Settings)) {
        const std::string name = zel::ParsePopRecord(line.value).name;
        QAction* item = mnRecieve->addAction(zel::Q(name));
        item->setData(index);
        connect(item, &QAction::triggered, this, [this, index] { ReceiveAccountClick(index); });
        ++index;
    }
    mnRecieve->setEnabled(index > 0);
}

void TFrmZel::mnRecieveAllClick() {
    // A second command while one runs does nothing: the status bar shows the running one.
    if (ReceiveSelector != kReceiveIdle) return;
    if (FrmNew) FrmNew->show();
    ReceiveSelector = kReceiveAll;
    RunReceive();
}

void TFrmZel::ReceiveAccountClick(int index) {
    if (ReceiveSelector != kReceiveIdle || index < 0 || index >= kReceiveIdle) return;
    if (FrmNew) FrmNew->show();
    ReceiveSelector = static_cast<std::uint8_t>(index);
    RunReceive();
}

void TFrmZel::mnAutoRecieveClick() {
    if (mnAutoRecieve->isChecked())
        Timer1->start();
    else
        Timer1->stop();
}

// One receive command on its thread. The thread reads only what is here and the second
// store connection; what it shows reaches the windows as queued calls on the main window.
struct TFrmZel::ReceiveJob {
    zel::Settings settings;  // a copy: the settings dialogs may change the window's meanwhile
    std::map<std::string, std::string> passwords;  // account name -> password
    std::atomic<bool> cancel{false};
    zel::ReceiveContext ctx;
    std::vector<zel::AccountResult> results;
    std::exception_ptr failure;
    QThread* thread = nullptr;
};

void TFrmZel::RunReceive() {
    if (RunningReceive) return;
    ReceiveStatus.clear();
    if (FrmNew) FrmNew->ReceiveRunning = [this] { return ReceiveSelector != kReceiveIdle; };
    if (HeaderLogPath.empty()) HeaderLogPath = Settings.Get(keys::TempDir) + "/header.log";
    auto job = std::make_shared<ReceiveJob>();
    job->settings = Settings;
    // The credential store belongs to this thread: the passwords are read here.
    const std::size_t accounts = zel::PopLines(Settings).size();
    for (std::size_t k = 0; k < accounts; ++k) {
        if (ReceiveSelector != kReceiveAll && k != ReceiveSelector) continue;
        const zel::PopAccount account =
            zel::ParsePopRecord(Settings.Get(std::string(keys::Pop) + std::to_string(k)));
        job->passwords[account.name] =
            zel::ReadPopPassword(Credentials, account.name, account.passwordPlace);
    }
    zel::ReceiveContext& ctx = job->ctx;
    ctx.dm = &DM1;
    ctx.settings = &job->settings;
    // Into the thread's copy: ReceiveFinished takes it over on this thread.
    ctx.remember = &job->settings;
    ctx.password = [passwords = &job->passwords](const std::string& name) {
        const auto found = passwords->find(name);
        return found == passwords->end() ? std::string() : found->second;
    };
    ctx.headerLogPath = HeaderLogPath;
    ctx.tenpDir = Settings.Get(keys::TenpDir);
    ctx.programFolder = ProgramFolder;
    ctx.cancel = &job->cancel;
    // Called on the receiving thread: each runs later on this window's thread, in order.
    const auto later = [this](auto f) {
        QMetaObject::invokeMethod(this, std::move(f), Qt::QueuedConnection);
    };
    ctx.status = [later](const std::string& text) {
        later([text] {
            if (FrmNew) FrmNew->SetStatusText(text);
        });
    };
    ctx.accountStarting = [later] {
        later([] {
            if (FrmPopup) FrmPopup->ResetPopupList();
        });
    };
    ctx.messagesWaiting = [later] {
        later([] {
            if (FrmNew && FrmNew->Count() > 0) FrmNew->AddNewMail(-1, "");
        });
    };
    ctx.newMail = [later](const zel::NewMessage& m) {
        later([m] {
            if (FrmNew) FrmNew->AddNewMail(m.id, m.subject);
        });
    };
    ctx.popup = [later](std::int64_t id, const std::string& subject) {
        later([id, subject] {
            if (FrmPopup) FrmPopup->Announce(id, {subject});
        });
    };

    ReceiveJob* j = job.get();
    const std::uint8_t selector = ReceiveSelector;
    // The POP3 client is made on the new thread, inside the receive.
    j->thread = QThread::create([j, selector] {
        try {
            if (selector == kReceiveAll) {
                j->results = zel::ReceiveAll(j->ctx);
            } else if (auto r = zel::ReceiveAccount(j->ctx, selector)) {
                j->results.push_back(std::move(*r));
            }
        } catch (...) {
            j->failure = std::current_exception();
        }
    });
    j->thread->setObjectName(QStringLiteral("receive"));
    // After every call the thread queued: the summary comes last.
    connect(j->thread, &QThread::finished, this, [this] { ReceiveFinished(); });
    RunningReceive = std::move(job);
    ShowReceiving(true);
    j->thread->start();
}

void TFrmZel::mnReceiveCancelClick() {
    if (!RunningReceive) return;
    RunningReceive->cancel = true;
    // Taken: the command waits for the receive to end.
    mnReceiveCancel->setEnabled(false);
    if (FrmNew) FrmNew->BtnCancel->setEnabled(false);
}

void TFrmZel::StopReceive(bool show) {
    if (!RunningReceive) return;
    RunningReceive->cancel = true;
    RunningReceive->thread->wait();
    if (!show) {
        delete RunningReceive->thread;
        RunningReceive.reset();
        return;
    }
    // What the thread queued for the windows, before its summary.
    QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
    ReceiveFinished();
}

void TFrmZel::ShowReceiving(bool on) {
    mnReceiveCancel->setVisible(on);
    mnReceiveCancel->setEnabled(on);
    if (FrmNew) FrmNew->SetReceiving(on);
}

void TFrmZel::ReceiveFinished() {
    if (!RunningReceive) return;
    const std::shared_ptr<ReceiveJob> job = std::move(RunningReceive);
    job->thread->wait();
    delete job->thread;
    ReceiveSelector = kReceiveIdle;
    ShowReceiving(false);
    // What the servers offered (Security<n> lines), as the receive remembered it in its copy.
    // A line names its account, so one the user changed meanwhile is ignored when read.
    const std::size_t accounts = zel::PopLines(job->settings).size();
    bool learnt = false;
    for (std::size_t k = 0; k < accounts; ++k) {
        const std::string key = keys::SecurityKey(static_cast<int>(k));
        const std::string seen = job->settings.Get(key);
        if (!seen.empty() && seen != Settings.Get(key)) {
            Settings.Set(key, seen);
            learnt = true;
        }
    }
    if (learnt) WriteSettingsFile();
    ReceiveStatus = zel::ReceiveStatus(job->results);
    if (FrmNew) FrmNew->SetStatusText(ReceiveStatus);
    try {
        if (job->failure) std::rethrow_exception(job->failure);
        if (!job->results.empty() && Connected()) RefreshMailList(false);
        // A failed account shows in the main window too, with its reason: the new-mail window
        // may be hidden.
        for (const zel::AccountResult& r : job->results)
            if (!r.Ok()) {
                SetStatusText(ReceiveStatus);
                break;
            }
    } catch (const std::exception& error) {
        zel::ui::ShowError(error);
    }
}

void TFrmZel::Timer1Timer() {
    if (!Connected()) return;
    const auto interval = Settings.GetInt(keys::Interval).value_or(15);
    if (ReceiveCooldown > 0) --ReceiveCooldown;
    const QTime now = CurrentTime ? CurrentTime() : QTime::currentTime();
    if (interval <= 0 || now.minute() % interval != 0 || ReceiveCooldown != 0) return;
    ReceiveCooldown = 60;
    mnRecieveAll->trigger();
}
