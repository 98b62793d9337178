// Modal loops, nested, with the parent's timers; worker threads that call
// into a dialog and block until its thread has handled the call.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "platform/core/tick.h"
#include "platform/ui/common_dialogs.h"
#include "platform/ui/message_queue.h"
#include "platform/ui/testing/ui_thread.h"
#include "platform/ui/testing/user.h"
#include "recording_dialog.h"

namespace platform::ui::testing {
namespace {

constexpr int kOpenChild = kApply;

DialogTemplate ChildTemplate() {
  DialogTemplate t;
  t.id = 600;
  t.width = 100;
  t.height = 60;
  t.caption = "CHILD";
  t.controls = {{ControlKind::kButton, kIdOk, {10, 40, 40, 14}, "OK", style::kVisible | style::kDefaultPushButton}};
  return t;
}

// A main dialog with a 250 ms timer whose button opens a modal child.
class Parent : public RecordingDialog {
 public:
  std::atomic<int> ticks{0};
  std::atomic<int> child_result{0};
  std::atomic<bool> enabled_while_child_open{true};

 protected:
  bool OnInitDialog() override {
    SetTimer(1, 250);
    return RecordingDialog::OnInitDialog();
  }
  void OnTimer(uint32_t id) override {
    if (id == 1) ++ticks;
  }
  bool OnCommand(int id, uint16_t code, WindowHandle control) override {
    if (id == kOpenChild && code == notify::kButtonClicked) {
      RecordingDialog child(ChildTemplate());
      child.OnCommandOf(kIdOk, notify::kButtonClicked, [&] {
        enabled_while_child_open = enabled();
        child.EndDialog(kIdOk);
      });
      child_result = child.DoModal(this);
      return true;
    }
    return RecordingDialog::OnCommand(id, code, control);
  }
};

TEST(ModalLoops, ParentTimerKeepsFiringWhileANestedModalDialogIsOpen) {
  platform::FakeTickCounter clock(1000);
  UiThread ui;
  User user(ui);
  Parent parent;
  std::future<int> result = ui.Start([&] { return parent.DoModal(); });
  user.PumpUntilIdle();
  ASSERT_EQ(user.Caption(), "DEMO");

  ASSERT_TRUE(user.Click(kOpenChild));
  ASSERT_EQ(user.Caption(), "CHILD");
  user.Advance(clock, 1000, 250);
  EXPECT_EQ(parent.ticks.load(), 4);
  // The child is modal: the parent's controls are out of reach meanwhile.
  EXPECT_FALSE(user.Read([&] { return parent.enabled(); }));

  ASSERT_TRUE(user.Click(kIdOk));
  EXPECT_EQ(parent.child_result.load(), kIdOk);
  EXPECT_FALSE(parent.enabled_while_child_open.load());
  EXPECT_EQ(user.Caption(), "DEMO");
  EXPECT_TRUE(user.Read([&] { return parent.enabled(); }));

  ASSERT_TRUE(user.PressEscape());
  ASSERT_EQ(result.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  EXPECT_EQ(result.get(), kIdCancel);
}

// A person who keeps a file dialog open until told to cancel it. The
// thread's messages are handled meanwhile, as by a common dialog's own loop
// on the display.
class PersonAtTheFileDialog : public Responder {
 public:
  std::atomic<bool> open{false};
  std::atomic<bool> cancel{false};

  int AnswerMessageBox(const MessageBoxRequest& request) override { return MessageBoxDefaultAnswer(request.type); }
  std::optional<std::string> AnswerFileDialog(const FileDialogRequest&) override {
    open = true;
    MessageQueue::Current()->RunUntil([this] { return cancel.load(); }, false);
    open = false;
    return std::nullopt;
  }
  std::optional<std::string> AnswerFolderDialog(FolderDialogState&) override { return std::nullopt; }
};

// A main dialog whose button opens a file dialog and whose timer opens a
// modal child once, as a tool's connection check opens its progress dialog.
class TimerOpensAChild : public RecordingDialog {
 public:
  std::atomic<bool> child_due{false};
  std::atomic<int> child_result{0};
  std::atomic<bool> file_dialog_returned{false};

 protected:
  bool OnInitDialog() override {
    SetTimer(1, 250);
    return RecordingDialog::OnInitDialog();
  }
  void OnTimer(uint32_t id) override {
    if (id != 1 || !child_due.exchange(false)) return;
    RecordingDialog child(ChildTemplate());
    child_result = child.DoModal(this);
  }
  bool OnCommand(int id, uint16_t code, WindowHandle control) override {
    if (id == kOpenChild && code == notify::kButtonClicked) {
      FileDialogRequest request;
      request.owner = handle();
      ShowFileDialog(request);
      file_dialog_returned = true;
      return true;
    }
    return RecordingDialog::OnCommand(id, code, control);
  }
};

TEST(ModalLoops, TimerOpensAModalDialogWhileAFileDialogIsOpen) {
  platform::FakeTickCounter clock(1000);
  PersonAtTheFileDialog person;
  const ScopedResponder answering(&person);
  UiThread ui;
  User user(ui);
  TimerOpensAChild parent;
  std::future<int> result = ui.Start([&] { return parent.DoModal(); });
  user.PumpUntilIdle();

  ASSERT_TRUE(user.Click(kOpenChild));
  ASSERT_TRUE(person.open.load());
  parent.child_due = true;
  user.Advance(clock, 250);
  ASSERT_EQ(user.Caption(), "CHILD");
  ASSERT_TRUE(user.Click(kIdOk));
  EXPECT_EQ(parent.child_result.load(), kIdOk);
  EXPECT_TRUE(person.open.load());
  EXPECT_FALSE(parent.file_dialog_returned.load());

  person.cancel = true;
  ui.queue().Wake();
  EXPECT_TRUE(user.WaitUntil([&] { return parent.file_dialog_returned.load(); }));
  ASSERT_TRUE(user.PressEscape());
  ASSERT_EQ(result.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  EXPECT_EQ(result.get(), kIdCancel);
}

TEST(ModalLoops, QuitEndsEveryNestedLoop) {
  std::future<int> result;
  Parent parent;
  {
    UiThread ui;
    User user(ui);
    result = ui.Start([&] { return parent.DoModal(); });
    ASSERT_TRUE(user.Click(kOpenChild));
  }  // the thread is asked to quit and must end although two loops run
  EXPECT_EQ(parent.child_result.load(), -1);
  EXPECT_EQ(result.get(), -1);
}

TEST(ModalLoops, HeadlessDialogWithNothingToDoGivesUpInsteadOfHanging) {
  const uint32_t saved = MessageQueue::HeadlessIdleLimit();
  MessageQueue::SetHeadlessIdleLimit(50);
  UiThread ui;
  std::future<int> result = ui.Start([] {
    RecordingDialog lonely;
    return lonely.DoModal();
  });
  EXPECT_EQ(result.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  MessageQueue::SetHeadlessIdleLimit(saved);
  EXPECT_EQ(result.get(), -1);
}

TEST(WorkerCalls, BlockUntilTheDialogThreadHasHandledThem) {
  UiThread ui;
  User user(ui);
  RecordingDialog dialog;
  std::future<int> result = ui.Start([&] { return dialog.DoModal(); });
  user.PumpUntilIdle();
  const WindowHandle handle = user.Read([&] { return dialog.handle(); });
  const std::thread::id ui_id = ui.Run([] { return std::this_thread::get_id(); });

  std::thread worker([&] {
    for (int step = 0; step < 3; ++step) {
      std::thread::id ran_on;
      std::optional<int64_t> answer = CallOnWindowThread(handle, [&](Window& w) -> int64_t {
        ran_on = std::this_thread::get_id();
        static_cast<Dialog&>(w).SetItemText(kSpeedText, "STEP " + std::to_string(step));
        static_cast<Dialog&>(w).ItemAs<ProgressBar>(kProgress)->SetPosition(step * 40);
        return step * 10;
      });
      // Handled on the dialog's thread before the call came back.
      EXPECT_EQ(answer, std::optional<int64_t>(step * 10));
      EXPECT_EQ(ran_on, ui_id);
    }
    // A message sent the ordinary way waits as well.
    EXPECT_EQ(SendMessage(handle, Message{msg::kCommand, PackCommand(kIdOk, notify::kButtonClicked), 0}),
              std::optional<int64_t>(1));
  });
  worker.join();
  ASSERT_EQ(result.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  EXPECT_EQ(result.get(), kIdOk);
  EXPECT_EQ(dialog.log.back(), "destroy");
  // After the dialog's end a call returns at once without a result.
  EXPECT_FALSE(CallOnWindowThread(handle, [](Window&) -> int64_t { return 1; }).has_value());
}

TEST(WorkerCalls, ACallWaitingWhileItsDialogEndsComesBackEmpty) {
  UiThread ui;
  RecordingDialog* dialog = nullptr;
  ui.Run([&] {
    dialog = new RecordingDialog;
    dialog->Create(nullptr);
  });
  const WindowHandle handle = ui.Run([&] { return dialog->handle(); });
  std::optional<int64_t> answer = 5;
  std::thread worker;
  bool queued = false;
  // The thread is busy while the worker's call arrives, and ends the dialog
  // before it turns to the call.
  ui.queue().PostCall([&] {
    worker = std::thread([&] { answer = SendMessage(handle, Message{msg::kNull}); });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (ui.queue().PendingCalls() == 0 && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
    queued = ui.queue().PendingCalls() > 0;
    delete dialog;
  });
  ASSERT_TRUE(ui.WaitIdle());
  worker.join();
  EXPECT_TRUE(queued);
  EXPECT_FALSE(answer.has_value());
}

TEST(WorkerCalls, TwoUserInterfaceThreadsSendingToEachOtherDoNotStop) {
  UiThread first;
  UiThread second;
  RecordingDialog* a = nullptr;
  RecordingDialog* b = nullptr;
  first.Run([&] {
    a = new RecordingDialog;
    a->Create(nullptr);
  });
  second.Run([&] {
    b = new RecordingDialog;
    b->Create(nullptr);
  });
  const WindowHandle ha = first.Run([&] { return a->handle(); });
  const WindowHandle hb = second.Run([&] { return b->handle(); });
  // a's thread asks b, whose handling asks a back while a still waits.
  std::optional<int64_t> outer = first.Run([&] {
    return CallOnWindowThread(hb, [&](Window&) -> int64_t {
      std::optional<int64_t> inner = CallOnWindowThread(ha, [](Window&) -> int64_t { return 7; });
      return inner.value_or(-1) * 6;
    });
  });
  EXPECT_EQ(outer, std::optional<int64_t>(42));
  first.Run([&] { delete a; });
  second.Run([&] { delete b; });
}

}  // namespace
}  // namespace platform::ui::testing
