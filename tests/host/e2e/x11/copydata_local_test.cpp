// Copy-data to a window of this very process: a direct call from the thread
// that runs the receiver, the X server from any other thread.
#include <gtest/gtest.h>

#include <gdk/gdkx.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "host/framework/x11/copydata_receiver.h"
#include "host/framework/x11/copydata_sender.h"
#include "x11_test_support.h"

namespace orvex::x11::test {
namespace {

struct Received {
  uint32_t tag;
  std::string bytes;
};

class CopyDataLocalTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    gdk_set_allowed_backends("x11");
    ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "needs DISPLAY";
  }
  void SetUp() override {
    window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    receiver_ =
        std::make_unique<CopyDataReceiver>(window_, [this](uint32_t tag, std::string bytes) {
          received_.push_back({tag, std::move(bytes)});
        });
  }
  void TearDown() override {
    receiver_.reset();
    gtk_widget_destroy(window_);
  }
  // Runs the main loop until `done` holds.
  bool Pump(const std::function<bool()>& done) {
    return WaitUntil([&] {
      while (g_main_context_iteration(nullptr, FALSE)) {
      }
      return done();
    });
  }

  GtkWidget* window_ = nullptr;
  std::unique_ptr<CopyDataReceiver> receiver_;
  std::vector<Received> received_;
};

TEST_F(CopyDataLocalTest, SameThreadIsDeliveredBeforeTheCallReturns) {
  EXPECT_EQ(receiver_->Window(), gdk_x11_window_get_xid(gtk_widget_get_window(window_)));
  // No main-loop iteration in between: the handler ran inside the call.
  ASSERT_EQ(SendCopyData(receiver_->Window(), 2, std::string("x\0y", 3)),
            CopyDataResult::Delivered);
  ASSERT_EQ(received_.size(), 1u);
  EXPECT_EQ(received_[0].tag, 2u);
  EXPECT_EQ(received_[0].bytes, std::string("x\0y", 3));
}

TEST_F(CopyDataLocalTest, OwnWindowWithoutReceiverDropsTheDataWithoutWaiting) {
  GtkWidget* plain = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_widget_realize(plain);
  unsigned long xid = gdk_x11_window_get_xid(gtk_widget_get_window(plain));
  // A time-out this long would hang the test if the call waited for itself.
  EXPECT_EQ(SendCopyData(xid, 2, "ignored", 600000), CopyDataResult::Delivered);
  EXPECT_TRUE(received_.empty());
  gtk_widget_destroy(plain);
}

TEST_F(CopyDataLocalTest, OtherThreadGoesThroughTheServerToTheMainLoop) {
  std::atomic<int> result{-1};
  std::thread sender([&] {
    result = static_cast<int>(SendCopyData(receiver_->Window(), 1280, "from a worker", 10000));
  });
  EXPECT_TRUE(Pump([&] { return result.load() != -1; }));
  sender.join();
  EXPECT_EQ(result.load(), static_cast<int>(CopyDataResult::Delivered));
  ASSERT_EQ(received_.size(), 1u);
  EXPECT_EQ(received_[0].tag, 1280u);
  EXPECT_EQ(received_[0].bytes, "from a worker");
}

TEST_F(CopyDataLocalTest, GoneReceiverNoLongerTakesDataAndOversizeIsRefused) {
  unsigned long xid = receiver_->Window();
  receiver_.reset();
  // The window still exists but nothing listens: from another thread that is
  // a bounded wait, then time-out.
  CopyDataResult late = CopyDataResult::Delivered;
  std::thread sender([&] { late = SendCopyData(xid, 2, "late", 200); });
  sender.join();
  EXPECT_EQ(late, CopyDataResult::TimedOut);
  while (g_main_context_iteration(nullptr, FALSE)) {
  }
  EXPECT_TRUE(received_.empty());
  EXPECT_EQ(SendCopyData(xid, 2, std::string(kCopyDataMaxBytes + 1, 'x')),
            CopyDataResult::TooLarge);
}

TEST_F(CopyDataLocalTest, ForgedMessagesAreIgnoredAndTouchNoOtherProperty) {
  // Another client names WM_NAME as the transfer property; it must survive.
  BareWindow other(0, 0, 10, 10);
  Display* d = other.display();
  Window target = receiver_->Window();
  gtk_window_set_title(GTK_WINDOW(window_), "keep me");
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = target;
  event.xclient.message_type = XInternAtom(d, kCopyDataAtomName, False);
  event.xclient.format = 32;
  event.xclient.data.l[kSlotVersion] = kCopyDataVersion;
  event.xclient.data.l[kSlotTag] = 2;
  event.xclient.data.l[kSlotProperty] = static_cast<long>(XInternAtom(d, "WM_NAME", False));
  event.xclient.data.l[kSlotLength] = 7;
  XSendEvent(d, target, False, NoEventMask, &event);
  // A transfer whose length does not match its announcement is dropped.
  Atom property = XInternAtom(d, "_ORVEX_COPYDATA_TEST", False);
  XChangeProperty(d, target, property, event.xclient.message_type, 8, PropModeReplace,
                  reinterpret_cast<const unsigned char*>("123456"), 6);
  event.xclient.data.l[kSlotProperty] = static_cast<long>(property);
  event.xclient.data.l[kSlotLength] = 3;
  XSendEvent(d, target, False, NoEventMask, &event);
  XSync(d, False);
  // Then a real transfer, so we know the forged ones were handled before it.
  std::atomic<bool> done{false};
  std::thread sender([&] {
    SendCopyData(target, 5, "real", 10000);
    done = true;
  });
  EXPECT_TRUE(Pump([&] { return done.load(); }));
  sender.join();
  ASSERT_EQ(received_.size(), 1u);
  EXPECT_EQ(received_[0].tag, 5u);
  char* name = nullptr;
  ASSERT_TRUE(XFetchName(d, target, &name));
  EXPECT_STREQ(name, "keep me");
  XFree(name);
}

TEST_F(CopyDataLocalTest, TransfersBeyondTheLimitAreNotTaken) {
  // A client that ignores the sender's limit writes the property itself.
  BareWindow other(0, 0, 10, 10);
  Display* d = other.display();
  const Window target = receiver_->Window();
  const Atom type = XInternAtom(d, kCopyDataAtomName, False);
  const Atom property = XInternAtom(d, "_ORVEX_COPYDATA_OVERSIZE", False);
  const std::string oversize(kCopyDataMaxBytes + 1, 'o');
  // In pieces, as the sender writes: one request cannot carry it all.
  constexpr std::size_t kPiece = std::size_t{4} << 20;
  for (std::size_t at = 0; at < oversize.size(); at += kPiece) {
    XChangeProperty(d, target, property, type, 8, at == 0 ? PropModeReplace : PropModeAppend,
                    reinterpret_cast<const unsigned char*>(oversize.data() + at),
                    static_cast<int>(std::min(kPiece, oversize.size() - at)));
  }
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = target;
  event.xclient.message_type = type;
  event.xclient.format = 32;
  event.xclient.data.l[kSlotVersion] = kCopyDataVersion;
  event.xclient.data.l[kSlotTag] = 2;
  event.xclient.data.l[kSlotProperty] = static_cast<long>(property);
  event.xclient.data.l[kSlotLength] = static_cast<long>(oversize.size());
  XSendEvent(d, target, False, NoEventMask, &event);
  XSync(d, False);
  // A real transfer after it: once it arrives, the oversize one was handled.
  std::atomic<bool> done{false};
  std::thread sender([&] {
    SendCopyData(target, 5, "real", 10000);
    done = true;
  });
  EXPECT_TRUE(Pump([&] { return done.load(); }));
  sender.join();
  ASSERT_EQ(received_.size(), 1u);
  EXPECT_EQ(received_[0].tag, 5u);
  // Not taken: the property is still there for its writer to delete.
  Atom actualType = None;
  int format = 0;
  unsigned long items = 0, after = 0;
  unsigned char* data = nullptr;
  ASSERT_EQ(XGetWindowProperty(d, target, property, 0, 0, True, type, &actualType, &format, &items,
                               &after, &data),
            Success);
  if (data != nullptr) XFree(data);
  EXPECT_EQ(actualType, type);
  EXPECT_EQ(after, oversize.size());
  XDeleteProperty(d, target, property);
  XSync(d, False);
}

}  // namespace
}  // namespace orvex::x11::test
