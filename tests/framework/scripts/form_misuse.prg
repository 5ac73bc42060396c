// A script that misuses forms: messages to a window that is gone, handles that are no windows, a
// form used after its end. Each answers plainly; the last misuse, a method the form does not have,
// is the script's error, and the program ends normally.
FUNCTION Main()
   LOCAL oGone, cSeen := ""

   oGone := TForm():New()
   oGone:cText := "Gone"
   oGone:Create()
   oGone:End()
   cSeen += IIF( oGone:Close(), "closed", "open" )
   cSeen += " " + LTrim( Str( oGone:Handle ) )
   cSeen += " " + LTrim( Str( oGone:SendMsg( 16 ) ) )
   cSeen += " " + LTrim( Str( SendMessage( 305419896, 16, 0, 0 ) ) )
   cSeen += " " + IIF( PostMessage( 305419896, 16, 0, 0 ), "posted", "refused" )
   cSeen += " " + IIF( GetControlFromHandle( 12345 ) == NIL, "nil", "object" )
   cSeen += " [" + oGone:SaveState() + "]"
   oGone:Show()
   cSeen += " " + IIF( oGone:Handle != 0 .AND. oGone:lVisible, "shown again", "not shown" )
   oGone:End()
   QOut( cSeen )
   oGone:NoSuchMethod()
   RETURN "not reached"
