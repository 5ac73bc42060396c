// Builds a form with a label and a button through the framework's classes, clicks the button with
// a real message and answers what the click handler wrote into the label.
FUNCTION Main()
   LOCAL oForm, oLabel, oButton, cResult

   Application:cTitle := "Script form"
   oForm := TForm():New()
   oForm:cText := "Built by a script"
   oForm:nWidth := 320
   oForm:nHeight := 160
   oForm:Create()

   oLabel := TLabel():New( oForm )
   oLabel:SetBounds( 10, 10, 280, 20 )
   oLabel:cText := "Not clicked"
   oLabel:Create()

   oButton := TButton():New( oForm )
   oButton:SetBounds( 10, 40, 100, 28 )
   oButton:cText := "&Press me"
   oButton:OnClick := {|o| oLabel:cText := "Clicked by " + o:ClassName }
   oButton:Create()

   oForm:Show()
   SendMessage( oButton:Handle, 245, 0, 0 )
   cResult := oLabel:cText + " on " + oForm:cText + " / " + Application:cTitle
   oForm:End()
   RETURN cResult
