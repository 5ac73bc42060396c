// A click handler that raises an error while the script sends the click: the script gets the
// error (its run ends with it), and the program ends normally.
FUNCTION Main()
   LOCAL oForm, oButton

   oForm := TForm():New()
   oForm:Create()
   oButton := TButton():New( oForm )
   oButton:cText := "Fails"
   oButton:OnClick := {|| 1 + "a" }
   oButton:Create()
   SendMessage( oButton:Handle, 245, 0, 0 )
   RETURN "not reached"
