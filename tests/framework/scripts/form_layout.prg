// Anchors, scrolling and the task-bar button reached by name from a script: a button anchored to
// the top right follows the form's right edge, a button far below makes the form scroll.
FUNCTION Main()
   LOCAL oForm, oRight, oLow, nWidth, nLeft, cResult

   oForm := TForm():New()
   oForm:cText := "Layout by a script"
   oForm:SetBounds( 50, 50, 300, 200 )
   oForm:Create()

   oRight := TButton():New( oForm )
   oRight:SetBounds( 200, 10, 80, 24 )
   oRight:cText := "Right"
   oRight:nAnchors := 6
   oRight:Create()

   oLow := TButton():New( oForm )
   oLow:SetBounds( 10, 500, 80, 24 )
   oLow:cText := "Low"
   oLow:Create()

   oForm:Show()
   nWidth := oForm:nClientWidth
   nLeft := oRight:nLeft
   oForm:SetClientSize( nWidth + 50 )
   cResult := LTrim( Str( oRight:nLeft - nLeft ) ) + " " + ;
              IIF( oForm:lAutoScroll, "scrolls", "fixed" ) + " " + ;
              IIF( ValType( Application:SetProgress( 30 ) ) == "L", "progress", "none" )
   Application:SetProgress()
   oForm:End()
   RETURN cResult
