// The controls hold their state themselves: without a view factory (upsfw-cli, the fuzz
// targets) no widget is made and everything the window does still works; with one (the
// window program) the widgets show the state and hand the user's input back, running the
// same handlers in the same order.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <string>
#include <vector>

#include "shell/Main.h"
#include "support/SimRun.h"
#include "views/qt/Views.h"
#include "views/qt/WidgetOf.h"

namespace {

std::string Text(QWidget* widget) {
  if (auto* edit = qobject_cast<QLineEdit*>(widget)) return edit->text().toStdString();
  if (auto* label = qobject_cast<QLabel*>(widget)) return label->text().toStdString();
  return {};
}

// No view factory for the lifetime of the object: forms make no widgets.
struct WithoutViews {
  WithoutViews() { platform::SetViewFactory(nullptr); }
  ~WithoutViews() { platform::UseWidgetViews(); }
};

TEST(ControlsWithoutViews, TheWholeWindowWorksWithoutAWidget) {
  WithoutViews no_views;
  std::vector<std::string> boxes;
  SetMessageBoxHandler([&](const TMessageBoxRequest& box) { boxes.push_back(box.text); });
  SetOpenDialogHandler(
      [](const TOpenDialog&) { return std::optional<std::string>(ExampleFile("ups-demo.s19")); });
  const qsizetype widgets_before = QApplication::allWidgets().size();
  {
    TTarvikUPSForm form;
    TarvikUPSForm = &form;
    form.Timer1->SetEnabled(false);
    EXPECT_FALSE(form.Visible());
    form.Show();  // OnShow: the first port and the empty value 0xFF
    EXPECT_TRUE(form.Visible());
    EXPECT_EQ(form.CB_COMPort->ItemIndex(), 0);
    EXPECT_EQ(form.CB_COMPort->Text(), "COM1");
    EXPECT_EQ(form.CB_Default->Text(), "0xFF");
    EXPECT_EQ(form.Caption(), "UPS Firmware Upgrade v3.72");
    EXPECT_EQ(form.ClientWidth(), 408);
    EXPECT_EQ(form.BUT_BURN->Caption(), "&Upgrade");
    EXPECT_EQ(form.GroupBox3->Left(), 8);
    EXPECT_EQ(form.GroupBox3->Top(), 416);
    EXPECT_TRUE(form.CB_READ->Checked());
    EXPECT_FALSE(form.CB_Default->Enabled());

    form.BUT_LOAD->Click();
    EXPECT_TRUE(form.FileLoaded) << (boxes.empty() ? "" : boxes.front());
    EXPECT_EQ(form.L_MODEL->Caption(), "UPS-DEMO 1000VA ");
    EXPECT_EQ(form.L_CHECKSUM->Caption(), "0xF9C6");
    EXPECT_GT(form.MM_HEX->Lines.Count(), 0);
    EXPECT_NE(form.ED_FILENAME->Text().find("ups-demo.s19"), std::string::npos);

    form.ShowStatus("UPS: Programming!", clBlue);
    EXPECT_EQ(form.ED_MSG->Text(), "UPS: Programming!");
    EXPECT_EQ(form.ED_MSG->FontColor(), clBlue);
    form.PB_BURN->SetPosition(250);
    EXPECT_EQ(form.PB_BURN->Position(), 100);

    // A disabled control ignores the user; its parent's state counts.
    form.GroupBox2->SetEnabled(false);
    EXPECT_FALSE(form.BUT_OPEN->Enabled());
    int changes = 0;
    form.CB_COMPort->OnChange = [&](TObject*) { ++changes; };
    form.CB_COMPort->Choose(2);
    EXPECT_EQ(changes, 0);
    form.GroupBox2->SetEnabled(true);
    form.CB_COMPort->Choose(2);
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(form.CB_COMPort->Text(), "COM3");

    EXPECT_EQ(WidgetOf(form), nullptr);
    EXPECT_EQ(WidgetOf(*form.ED_MSG), nullptr);
    EXPECT_EQ(QApplication::allWidgets().size(), widgets_before);

    form.Close();
    EXPECT_FALSE(form.Visible());
    TarvikUPSForm = nullptr;
  }
  SetMessageBoxHandler(nullptr);
  SetOpenDialogHandler(nullptr);
}

TEST(ControlsWithoutViews, AHeldCloseRunsOnceTheHandlerHasReturned) {
  WithoutViews no_views;
  TForm form;
  form.Show();
  TButton* button = form.Make<TButton>(&form);
  bool closed = false;
  bool closed_inside = true;
  form.OnClose = [&](TObject*, TCloseAction&) { closed = true; };
  button->OnClick = [&](TObject*) {
    form.Close();
    closed_inside = closed;
  };
  button->Click();
  EXPECT_FALSE(closed_inside);
  QCoreApplication::processEvents();
  EXPECT_TRUE(closed);
  EXPECT_FALSE(form.Visible());
}

using ControlViews = FormFixture;

TEST_F(ControlViews, TheWidgetsShowTheStateAndTheUsersInputRunsTheSameHandlers) {
  // The program's changes reach the widgets.
  form->ShowStatus("UPS: Erasing!", clBlue);
  EXPECT_EQ(Text(WidgetOf(*form->ED_MSG)), "UPS: Erasing!");
  form->L_UPSVersion->SetCaption("UPS FW 1.00");
  EXPECT_EQ(Text(WidgetOf(*form->L_UPSVersion)), "UPS FW 1.00");
  form->PB_BURN->SetMax(40);
  form->PB_BURN->SetPosition(10);
  EXPECT_EQ(static_cast<QProgressBar*>(WidgetOf(*form->PB_BURN))->value(), 10);
  form->BUT_BURN->SetEnabled(false);
  EXPECT_FALSE(WidgetOf(*form->BUT_BURN)->isEnabled());
  form->BUT_BURN->SetEnabled(true);

  // The user's choice reaches the state before the handler runs, as with Choose.
  auto* combo = static_cast<QComboBox*>(WidgetOf(*form->CB_COMPort));
  std::vector<int> seen;
  form->CB_COMPort->OnChange = [&](TObject* sender) {
    EXPECT_EQ(sender, form->CB_COMPort);
    seen.push_back(form->CB_COMPort->ItemIndex());
  };
  combo->setCurrentIndex(3);
  emit combo->activated(3);
  EXPECT_EQ(seen, std::vector<int>{3});
  EXPECT_EQ(form->CB_COMPort->Text(), "COM4");

  // A click on the button runs OnClick; a tick of the check box reaches Checked.
  int clicks = 0;
  form->Button1->OnClick = [&](TObject* sender) {
    EXPECT_EQ(sender, form->Button1);
    ++clicks;
  };
  static_cast<QPushButton*>(WidgetOf(*form->Button1))->click();
  EXPECT_EQ(clicks, 1);
  static_cast<QCheckBox*>(WidgetOf(*form->CB_READ))->setChecked(false);
  EXPECT_FALSE(form->CB_READ->Checked());
  form->CB_READ->SetChecked(true);
  EXPECT_TRUE(static_cast<QCheckBox*>(WidgetOf(*form->CB_READ))->isChecked());
}

TEST(ControlViewsMadeLate, AFormDrivenWithoutViewsShowsItsStateWhenItsWidgetsAreMade) {
  std::optional<WithoutViews> no_views;
  no_views.emplace();
  TTarvikUPSForm form;
  TarvikUPSForm = &form;
  form.Timer1->SetEnabled(false);
  form.Show();
  form.ShowStatus("UPS: Upgrade OK!", clBlue);
  form.L_VERSION->SetCaption("FW 2.10");
  form.CB_COMPort->SetItemIndex(2);
  int shown = 0;
  form.OnShow = [&](TObject*) { ++shown; };
  no_views.reset();  // the window system is there from now on

  ASSERT_NE(WidgetOf(form), nullptr);
  EXPECT_TRUE(WidgetOf(form)->isVisible());
  EXPECT_EQ(shown, 0);  // it was shown before: no second OnShow
  EXPECT_EQ(Text(WidgetOf(*form.ED_MSG)), "UPS: Upgrade OK!");
  EXPECT_EQ(static_cast<QLineEdit*>(WidgetOf(*form.ED_MSG))->palette().color(QPalette::Text),
            QColor(0, 0, 255));
  EXPECT_EQ(Text(WidgetOf(*form.L_VERSION)), "FW 2.10");
  EXPECT_EQ(static_cast<QComboBox*>(WidgetOf(*form.CB_COMPort))->currentIndex(), 2);
  EXPECT_EQ(form.CB_COMPort->ItemIndex(), 2);
  // Its width follows the caption, measured now that there is a font.
  EXPECT_EQ(form.L_VERSION->Width(), WidgetOf(*form.L_VERSION)->width());
  EXPECT_GT(form.L_VERSION->Width(), 3);
  TarvikUPSForm = nullptr;
}

}  // namespace
