// One dialog with many control kinds on a real (virtual) display: the
// toolkit's windows stand at the template positions, input made on them
// reaches the dialog's handlers as the same messages, changes made by the
// dialog reach the screen, and a screenshot is saved for a person to see.
#include "platform/ui/wx/wx_backend.h"
#include "platform/ui/wx/testing/display_check.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <wx/wx.h>
#include <wx/listctrl.h>

#include <cstdlib>
#include <algorithm>
#include <filesystem>
#include <atomic>
#include <functional>
#include <chrono>
#include <thread>
#include <vector>

#include <unistd.h>

#include "platform/ui/common_dialogs.h"
#include "platform/ui/controls.h"
#include "platform/ui/input.h"
#include "platform/ui/tests/recording_dialog.h"
#include "platform/ui/wx/testing/screenshot.h"

// (last: the display server's headers define names the others use)
#include <gdk/gdkx.h>
#include <X11/extensions/XTest.h>

namespace platform::ui::testing {
namespace {

Image Banner() {
  Image img{120, 40, {}};
  for (int y = 0; y < img.height; ++y) {
    for (int x = 0; x < img.width; ++x) {
      img.pixels.push_back(0xFF000000u | (static_cast<uint32_t>(x * 2) << 16) | (static_cast<uint32_t>(y * 5) << 8) | 160u);
    }
  }
  return img;
}

// A flat button with a rounded outline, painted by the dialog layer.
class FlatButton : public MessageFilter {
 public:
  std::optional<int64_t> Filter(Window& w, const Message& m) override {
    if (m.code != msg::kPaint) return std::nullopt;
    auto& s = *reinterpret_cast<DrawingSurface*>(m.lparam);
    s.SelectPen(Pen{PenStyle::kSolid, 3, Rgb(231, 0, 24)});
    s.SelectBrush(Brush::Solid(Rgb(218, 229, 235)));
    s.RoundRect(w.ClientRect().Deflated(3), 10, 10);
    Font f = w.font();
    f.point_size = 0;
    f.height = 14;
    f.weight = Font::kBold;
    s.SelectFont(f);
    s.SetTextColor(Rgb(50, 50, 50));
    s.SetBackgroundMode(BackgroundMode::kTransparent);
    Rect r = w.ClientRect();
    s.DrawText(w.text(), r, text_format::kCentre | text_format::kVCentre | text_format::kSingleLine);
    return 0;
  }
};

class ColouredRows : public RecordingDialog {
 protected:
  bool OnNotify(int id, NotifyHeader& h, int64_t& result) override {
    if (id == kLog && h.code == nm::kCustomDraw) {
      auto& cd = reinterpret_cast<CustomDrawRecord&>(h);
      const uint32_t c = static_cast<uint32_t>(cd.item_data);
      if (c != 0) cd.background = Rgb(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
      result = custom_draw::kNotifyItemDraw;
      return true;
    }
    return RecordingDialog::OnNotify(id, h, result);
  }
};

bool HaveDisplay() {
  const char* display = std::getenv("DISPLAY");
  return display && *display;
}

void UseWx() {
  if (std::getenv("TWL_UI_CHOSEN_BY_ENVIRONMENT")) {
    // The layer finds and loads the display library by itself.
    EXPECT_STREQ(Backend().name(), "wx");
    ASSERT_EQ(&Backend(), wx::CreateBackend());
  } else {
    ASSERT_TRUE(SetBackend(wx::CreateBackend()));
  }
}

TEST(WxBackend, ShowsADialogFeedsInputBackAndTakesAScreenshot) {
  if (!HaveDisplay()) GTEST_SKIP() << "no display";
  UseWx();
  ProgramResources().AddBitmap(77, Banner());

  ColouredRows dialog;
  ASSERT_TRUE(dialog.Create(nullptr));
  dialog.SetItemText(kName, "M37");
  dialog.ItemAs<Trackbar>(kSpeed)->SetPosition(130);
  dialog.SetItemText(kSpeedText, "130");
  auto* engine = dialog.ItemAs<ComboBox>(kEngine);
  for (const char* item : {"CORRECTION RENDERING", "RANDOMIZED RENDERING", "FORM RENDERING"}) engine->AddString(item);
  engine->SetCurSel(1);
  dialog.ItemAs<Button>(kCut)->SetCheck(1);
  dialog.ItemAs<Button>(kRadioB)->SetCheck(1);
  dialog.ItemAs<ProgressBar>(kProgress)->SetRange(0, 1000);
  dialog.ItemAs<ProgressBar>(kProgress)->SetPosition(666);
  auto* tabs = dialog.ItemAs<TabControl>(kTabs);
  tabs->InsertItem(0, "Printer Info");
  tabs->InsertItem(1, "Status");
  auto* log = dialog.ItemAs<ListView>(kLog);
  log->InsertColumn(0, {"EVENT", 70, 0});
  log->InsertColumn(1, {"DESCRIPTION", 130, 0});
  const uint32_t colours[] = {0x80000000u | 0x80FF80u, 0x80000000u | 0xFFB4B4u, 0x80000000u | 0x8080FFu};
  const char* words[] = {"START", "INFO", "FAILED"};
  for (int i = 0; i < 3; ++i) {
    log->InsertItem(i, words[i]);
    log->SetItemText(i, 1, "step " + std::to_string(i));
    log->SetItemData(i, colours[i]);
  }
  dialog.SetItemText(kNotes, "Pre-print commands\r\n\\x1B\\xF0");
  FlatButton flat;
  dialog.Item(kIdCancel)->SetMessageFilter(&flat);
  dialog.Show(true);
  wx::SettleDisplay(800);

  // Standing where the template puts them.
  wxWindow* apply = wx::MirrorOf(*dialog.Item(kApply));
  ASSERT_NE(apply, nullptr);
  EXPECT_EQ(apply->GetPosition(), wxPoint(150, 26));
  EXPECT_EQ(apply->GetSize(), wxSize(60, 23));
  EXPECT_EQ(wx::MirrorOf(dialog)->GetClientSize(), wxSize(450, 325));

  // Input on the toolkit's windows comes back as the layer's messages.
  dialog.log.clear();
  wxCommandEvent click(wxEVT_BUTTON, apply->GetId());
  click.SetEventObject(apply);
  apply->ProcessWindowEvent(click);
  // The click took the focus from the edit first, as a real click does.
  EXPECT_EQ(dialog.log, (std::vector<std::string>{"command 1001 512", "command 1002 0"}));

  auto* slider = dynamic_cast<wxSlider*>(wx::MirrorOf(*dialog.Item(kSpeed)));
  ASSERT_NE(slider, nullptr);
  EXPECT_EQ(slider->GetValue(), 130);
  slider->SetValue(200);
  wxScrollEvent track(wxEVT_SCROLL_THUMBTRACK, slider->GetId(), 200);
  track.SetEventObject(slider);
  slider->ProcessWindowEvent(track);
  EXPECT_EQ(dialog.ItemAs<Trackbar>(kSpeed)->position(), 200);
  EXPECT_EQ(dialog.log.back(), "hscroll 5 200");
  EXPECT_EQ(dialog.scroll_senders.back(), dialog.Item(kSpeed));

  auto* name = dynamic_cast<wxTextCtrl*>(wx::MirrorOf(*dialog.Item(kName)));
  ASSERT_NE(name, nullptr);
  name->SetValue("M24");
  EXPECT_EQ(dialog.ItemText(kName), "M24");
  EXPECT_EQ(dialog.log.back(), "command 1001 768");

  // What the dialog changes reaches the screen.
  dialog.SetItemText(kSpeedText, "200 MM/SEC");
  // (broken into lines where the control is too narrow, as the system does)
  wxString speed = wx::MirrorOf(*dialog.Item(kSpeedText))->GetLabel();
  speed.Replace("\n", " ");
  EXPECT_EQ(speed, "200 MM/SEC");
  dialog.ItemAs<Button>(kCut)->SetCheck(0);
  EXPECT_FALSE(dynamic_cast<wxCheckBox*>(wx::MirrorOf(*dialog.Item(kCut)))->GetValue());
  auto* rows = dynamic_cast<wxListCtrl*>(wx::MirrorOf(*log));
  ASSERT_NE(rows, nullptr);
  EXPECT_EQ(rows->GetItemCount(), 3);
  EXPECT_EQ(rows->GetItemBackgroundColour(0), wxColour(128, 255, 128));

  const std::string path = wx::testing::SaveAndCheckScreenshot(dialog, "ui_wx_demo.png", {"200 MM/SEC", "M24"});
  wxImage shot;
  ASSERT_TRUE(shot.LoadFile(wxString::FromUTF8(path.c_str()), wxBITMAP_TYPE_PNG));
  EXPECT_EQ(shot.GetWidth(), 450);
  dialog.Item(kIdCancel)->SetMessageFilter(nullptr);
  dialog.DestroyWindow();
}

// A modal dialog on the display while a worker changes it through blocking
// calls and finally closes it: the display's waiting must wake for them.
TEST(WxBackend, ModalDialogServesAWorkerThread) {
  if (!HaveDisplay()) GTEST_SKIP() << "no display";
  UseWx();
  std::atomic<WindowHandle> handle{WindowHandle::kNone};
  std::thread worker([&] {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (handle.load() == WindowHandle::kNone && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    for (int step = 1; step <= 10; ++step) {
      CallOnWindowThread(handle.load(), [step](Window& w) -> int64_t {
        static_cast<Dialog&>(w).ItemAs<ProgressBar>(kProgress)->SetPosition(step * 10);
        return 0;
      });
    }
    SendMessage(handle.load(), Message{msg::kCommand, PackCommand(kIdOk, notify::kButtonClicked), 0});
  });
  class Announcing : public RecordingDialog {
   public:
    explicit Announcing(std::atomic<WindowHandle>& h) : handle_(h) {}

   protected:
    bool OnInitDialog() override {
      handle_ = handle();
      return RecordingDialog::OnInitDialog();
    }

   private:
    std::atomic<WindowHandle>& handle_;
  };
  Announcing modal(handle);
  EXPECT_EQ(modal.DoModal(), kIdOk);
  worker.join();
}

// Warnings and criticals of the toolkit (and of the libraries under it),
// caught for the whole process from its start.
const bool g_catching = [] {
  wx::testing::CatchToolkitComplaints();
  return true;
}();

// Acts on the toolkit's open modal dialog (message box, file or folder
// dialog) once `ready` says so, or after 10 s at the latest, and again at
// each tick while the dialog stays (an answer may come before the dialog
// takes it); by default the act is Cancel.
class CancelWhen {
 public:
  using Act = std::function<void(GtkDialog*)>;
  explicit CancelWhen(std::function<bool()> ready, Act act = [](GtkDialog* d) {
    gtk_dialog_response(d, GTK_RESPONSE_CANCEL);
  }) : ready_(std::move(ready)), act_(std::move(act)) {
    timer_.Bind(wxEVT_TIMER, [this](wxTimerEvent&) {
      if (!ready_() && std::chrono::steady_clock::now() < deadline_) return;
      GList* windows = gtk_window_list_toplevels();
      for (GList* l = windows; l; l = l->next) {
        auto* window = static_cast<GtkWindow*>(l->data);
        if (GTK_IS_DIALOG(window) && gtk_widget_get_visible(GTK_WIDGET(window)) && gtk_window_get_modal(window)) {
          act_(GTK_DIALOG(window));
        }
      }
      g_list_free(windows);
    });
    timer_.Start(20);
  }

 private:
  std::function<bool()> ready_;
  Act act_;
  std::chrono::steady_clock::time_point deadline_ = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  wxTimer timer_;
};

// The texts of the labels that `widget` shows, itself and within.
void ShownLabels(GtkWidget* widget, std::vector<std::string>& texts) {
  if (!gtk_widget_get_mapped(widget)) return;
  if (GTK_IS_LABEL(widget)) texts.emplace_back(gtk_label_get_text(GTK_LABEL(widget)));
  if (!GTK_IS_CONTAINER(widget)) return;
  GList* children = gtk_container_get_children(GTK_CONTAINER(widget));
  for (GList* l = children; l; l = l->next) ShownLabels(static_cast<GtkWidget*>(l->data), texts);
  g_list_free(children);
}

// Saves what the toolkit's window `widget` shows beside the program's other
// screenshots.
void SaveToolkitWindow(GtkWidget* widget, const std::string& name) {
  GdkWindow* window = gtk_widget_get_window(widget);
  GdkPixbuf* shot =
      gdk_pixbuf_get_from_window(window, 0, 0, gdk_window_get_width(window), gdk_window_get_height(window));
  if (!shot) return;
  const std::filesystem::path beside = std::filesystem::path(wx::testing::ScreenshotPath("shot.png")).parent_path();
  gdk_pixbuf_save(shot, (beside / name).c_str(), "png", nullptr, nullptr);
  g_object_unref(shot);
}

// A save dialog proposes the name with the extension of its filter's
// pattern as written, and matches the filter without regard to case.
TEST(WxBackend, SaveDialogProposesTheFiltersExtension) {
  if (!HaveDisplay()) GTEST_SKIP() << "no display";
  UseWx();
  RecordingDialog dialog;
  ASSERT_TRUE(dialog.Create(nullptr));
  const std::string folder = std::filesystem::temp_directory_path().string();
  const struct {
    const char* name;
    const char* pattern;
    const char* proposed;
    const char* other_case;  // a name the filter lets through
  } cases[] = {
      {"cmd1", "*.prn", "cmd1.prn", "TICKET.PRN"},
      {"ptprefs3", "*.TwlPrtd", "ptprefs3.TwlPrtd", "a.twlprtd"},
      {"cot1", "*.TwlCotd", "cot1.TwlCotd", "A.TWLCOTD"},
      {"rep1", "*.xml", "rep1.xml", "REPORT.Xml"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.pattern);
    std::string proposed;
    bool lets_through = false;
    const auto shown = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
    const CancelWhen accept([&] { return std::chrono::steady_clock::now() > shown; }, [&](GtkDialog* d) {
      auto* chooser = GTK_FILE_CHOOSER(d);
      gchar* name = gtk_file_chooser_get_current_name(chooser);
      proposed = name ? name : "";
      g_free(name);
      GtkFileFilterInfo info{};
      info.contains = GtkFileFilterFlags(GTK_FILE_FILTER_DISPLAY_NAME | GTK_FILE_FILTER_FILENAME);
      info.display_name = c.other_case;
      info.filename = c.other_case;
      GtkFileFilter* filter = gtk_file_chooser_get_filter(chooser);
      lets_through = filter && gtk_file_filter_filter(filter, &info);
      gtk_dialog_response(d, GTK_RESPONSE_ACCEPT);
    });
    FileDialogRequest request;
    request.owner = dialog.handle();
    request.save = true;
    request.filters = {{"Files", c.pattern}, {"All Files", "*.*"}};
    request.initial_path = folder + "/" + c.name;
    EXPECT_EQ(ShowFileDialog(request), std::optional<std::string>(folder + "/" + c.proposed));
    EXPECT_EQ(proposed, c.proposed);
    EXPECT_TRUE(lets_through) << c.other_case;
  }
  dialog.DestroyWindow();
}

bool Shows(const std::vector<std::string>& labels, const std::string& text) {
  return std::find(labels.begin(), labels.end(), text) != labels.end();
}

// The folder dialog shows its instruction above the folders and, under it,
// the status text its owner sets as the selection moves (here the selected
// folder's path); a folder clicked in the list is what OK chooses.
TEST(WxBackend, FolderDialogShowsItsInstructionAndTheSelectedFolder) {
  if (!HaveDisplay()) GTEST_SKIP() << "no display";
  UseWx();
  namespace fs = std::filesystem;
  const fs::path top = fs::temp_directory_path() / ("twl-folder-dialog-" + std::to_string(::getpid()));
  const fs::path opened = top / "tickets";
  const fs::path clicked = top / "logs";
  fs::create_directories(opened);
  fs::create_directories(clicked);
  struct RemoveAtEnd {
    fs::path path;
    ~RemoveAtEnd() {
      std::error_code ec;
      fs::remove_all(path, ec);
    }
  } remove_at_end{top};
  RecordingDialog dialog;
  ASSERT_TRUE(dialog.Create(nullptr));
  dialog.Show(true);

  std::string title;
  std::vector<std::string> as_opened;
  std::vector<std::string> after_click;
  int step = 0;
  auto step_ends = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  const CancelWhen person([] { return true; }, [&](GtkDialog* d) {
    std::vector<std::string> labels;
    ShownLabels(GTK_WIDGET(d), labels);
    const bool waited_long = std::chrono::steady_clock::now() > step_ends;
    if (step == 0 && (Shows(labels, opened.string()) || waited_long)) {
      title = gtk_window_get_title(GTK_WINDOW(d));
      as_opened = labels;
      gtk_file_chooser_select_filename(GTK_FILE_CHOOSER(d), clicked.c_str());
      step = 1;
      step_ends = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    } else if (step == 1 && (Shows(labels, clicked.string()) || waited_long)) {
      // (a moment for the list to draw its selection)
      step = 2;
      step_ends = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
    } else if (step == 2 && waited_long) {
      SaveToolkitWindow(GTK_WIDGET(d), "ui_wx_folder_dialog.png");
      ShownLabels(GTK_WIDGET(d), after_click);
      gtk_dialog_response(d, GTK_RESPONSE_ACCEPT);
      step = 3;
    }
  });
  FolderDialogRequest request;
  request.owner = dialog.handle();
  request.caption = "TREVALO FOLDER SELECTION";
  request.instruction = "SELECT DATA LOGGING DIRECTORY";
  request.initial_folder = opened.string();
  request.status_text = true;
  request.selection_changed = [](FolderDialogState& shown, const std::string& folder) { shown.SetStatusText(folder); };
  EXPECT_EQ(ShowFolderDialog(request), std::optional<std::string>(clicked.string()));
  EXPECT_EQ(title, "TREVALO FOLDER SELECTION");
  EXPECT_TRUE(Shows(as_opened, "SELECT DATA LOGGING DIRECTORY"));
  EXPECT_TRUE(Shows(as_opened, opened.string()));
  EXPECT_TRUE(Shows(after_click, clicked.string()));
  EXPECT_FALSE(Shows(after_click, opened.string()));
  dialog.DestroyWindow();
}

// The toolkit's assertions, counted instead of shown (its own handler would
// open a message box of its own, or write the assertion again and again).
std::atomic<int> g_assertions{0};
void CountAssertion(const wxString&, int, const wxString&, const wxString&, const wxString&) { ++g_assertions; }

// Moves the pointer to the middle of `control` and presses and releases its
// button there, as a person's mouse does (through the display server), so
// the toolkit's rule of which window takes input applies.
void ClickOnTheScreen(wxWindow* control) {
  const wxPoint middle = control->ClientToScreen(wxPoint(control->GetSize().x / 2, control->GetSize().y / 2));
  Display* display = GDK_DISPLAY_XDISPLAY(gdk_display_get_default());
  XTestFakeMotionEvent(display, -1, middle.x, middle.y, CurrentTime);
  XTestFakeButtonEvent(display, 1, True, CurrentTime);
  XTestFakeButtonEvent(display, 1, False, CurrentTime);
  XFlush(display);
}

// A main dialog whose timer opens a modal dialog once, while the main
// dialog's own handler has a file dialog open: a tool's connection check
// opening its progress dialog while the person picks a file.
class TimerOpensAModalDialog : public RecordingDialog {
 public:
  std::atomic<Dialog*> child{nullptr};
  std::atomic<int> child_result{0};

 protected:
  void OnTimer(uint32_t id) override {
    if (id != 9) return;
    KillTimer(9);
    RecordingDialog opened;
    child = &opened;
    child_result = opened.DoModal(this);
    child = nullptr;
  }
};

TEST(WxBackend, TimerOpensAModalDialogWhileAFileDialogIsOpen) {
  if (!HaveDisplay()) GTEST_SKIP() << "no display";
  UseWx();
  wxAssertHandler_t previous = wxSetAssertHandler(CountAssertion);
  TimerOpensAModalDialog dialog;
  ASSERT_TRUE(dialog.Create(nullptr));
  dialog.Show(true);
  wx::SettleDisplay(300);

  // The person clicks OK of the modal dialog once it shows over the file
  // dialog; the file dialog is cancelled once the modal dialog is gone.
  // (The person clicks again after a second in which nothing happened; the
  // display not taking the clicks at all ends the test's modal dialog as
  // Cancel a little later, so the test fails rather than hangs.)
  int clicks = 0;
  auto next_click = std::chrono::steady_clock::now();
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(8);
  wxTimer person;
  person.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
    Dialog* child = dialog.child.load();
    const auto now = std::chrono::steady_clock::now();
    if (child && now > deadline) child->EndDialog(kIdCancel);
    wxWindow* ok = child ? wx::MirrorOf(*child->Item(kIdOk)) : nullptr;
    if (now < next_click || !ok || !ok->IsShownOnScreen()) return;
    ++clicks;
    next_click = now + std::chrono::seconds(1);
    ClickOnTheScreen(ok);
  });
  person.Start(100);
  const CancelWhen cancel([&] { return dialog.child_result.load() != 0; });
  dialog.SetTimer(9, 200);
  FileDialogRequest request;
  request.owner = dialog.handle();
  request.filters = {{"Tickets", "*.prn"}};
  ShowFileDialog(request);
  person.Stop();

  EXPECT_GE(clicks, 1);
  EXPECT_EQ(dialog.child_result.load(), kIdOk);
  EXPECT_EQ(g_assertions.load(), 0);
  wxSetAssertHandler(previous);
  for (const std::string& complaint : wx::testing::TakeToolkitComplaints()) ADD_FAILURE() << complaint;
  dialog.DestroyWindow();
}

// The behaviours a person meets on the display, one row each.
TEST(WxBackend, BehavesAsOnTheSystem) {
  if (!HaveDisplay()) GTEST_SKIP() << "no display";
  UseWx();
  RecordingDialog dialog;
  ASSERT_TRUE(dialog.Create(nullptr));
  dialog.Show(true);
  wx::SettleDisplay(300);
  auto ticks = [&dialog] {
    return std::count(dialog.log.begin(), dialog.log.end(), std::string("timer 7"));
  };
  const struct {
    const char* what;
    std::function<void()> open;
  } modal_rows[] = {
      {"message box", [&dialog] { MessageBox(&dialog, "Wait", "DEMO", mb::kOkCancel); }},
      {"file dialog",
       [&dialog] {
         FileDialogRequest request;
         request.owner = dialog.handle();
         request.filters = {{"Tickets", "*.PRN"}};
         ShowFileDialog(request);
       }},
  };
  for (const auto& row : modal_rows) {
    SCOPED_TRACE(row.what);
    dialog.log.clear();
    dialog.SetTimer(7, 30);
    // The owner's timer keeps ticking while the toolkit's modal loop runs.
    const CancelWhen cancel([&] { return ticks() >= 3; });
    row.open();
    EXPECT_GE(ticks(), 3);
    dialog.KillTimer(7);
  }

  // The layer's focus reaches the display, and a line given the focus back
  // has its caret after its text.
  ASSERT_TRUE(input::Focus(*dialog.Item(kName)));
  dialog.SetItemText(kName, "#1:66");
  dialog.Item(kApply)->SetFocus();
  wx::SettleDisplay(100);
  EXPECT_EQ(wxWindow::FindFocus(), wx::MirrorOf(*dialog.Item(kApply)));
  dialog.log.clear();
  dialog.Item(kNotes)->SetFocus();
  wx::SettleDisplay(100);
  EXPECT_EQ(wxWindow::FindFocus(), wx::MirrorOf(*dialog.Item(kNotes)));

  // What the display shows fits, and the toolkit did not complain.
  for (const std::string& problem : wx::TextsThatDoNotFit(dialog)) ADD_FAILURE() << problem;
  EXPECT_TRUE(g_catching);
  for (const std::string& complaint : wx::testing::TakeToolkitComplaints()) ADD_FAILURE() << complaint;
  dialog.DestroyWindow();
}

}  // namespace
}  // namespace platform::ui::testing
