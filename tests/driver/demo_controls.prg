// A form that holds every control of the framework, built by a script through the classes'
// names. The end-to-end test types into its memo, clicks its tool bar and menu, and takes its
// picture. Its first argument is the folder (without a backslash at its end) of the tool bar's pictures.
FUNCTION Main( cPictures )
   LOCAL oForm, oMenu, oFile, oRebar, oBar, oStatus, oMemo, oGroup, oCheck, oCombo, oList, oEdit
   LOCAL oLabel, oButton, oBrw, oNew, oRun, oSave, oMru

   oForm := TForm():New()
   oForm:cText := "Tarvel controls"
   oForm:SetBounds( 10, 10, 808, 560 )
   oForm:Create()

   oMenu := TMenu():New( oForm )
   oMenu:Create()
   oFile := oMenu:AddItem( "&File" ):AddMenu()
   oFile:AddItem( "&New" ):cMessage := "Starts a new script"
   oSave := oFile:AddItem( "&Save" )
   oSave:cMessage := "Saves the script"
   oSave:OnCheckState := {|o| ! Empty( oMemo:Value ) }
   oSave:OnClick := {|o| oStatus:aItems[ 1 ]:cText := "Saved " + LTrim( Str( Len( oMemo:Value ) ) ) + " characters" }
   oFile:AddSeparator()
   oFile:AddItem( "E&xit" ):OnClick := {|| oForm:Close() }
   oMenu:AddItem( "&Help" ):AddMenu():AddItem( "&About" )
   oMenu:SetMenu()
   oMru := TRecentListMenu():New()
   oMru:lNumerate := .T.
   oMru:lPrefix := .T.
   oMru:lFullPath := .T.
   oMru:nMenuPos := 2
   oMru:Add( "C:\scripts\first.scr" )
   oMru:Create( oMenu )

   oRebar := TRebar():New( oForm )
   oRebar:Create()
   oBar := TToolBar():New( oRebar )
   oBar:lAutoSize := .F.
   oBar:lList := .T.
   oBar:SetBounds( 0, 0, 400, 26 )
   oBar:oImageList:Add( cPictures + "\red.bmp" )
   oBar:oImageList:Add( cPictures + "\green.bmp" )
   oBar:oImageList:Add( cPictures + "\blue.bmp" )
   oNew := oBar:AddItem( "New", 1, "New script" )
   oNew:OnClick := {|| oMemo:Value := "", oStatus:aItems[ 1 ]:cText := "New" }
   oBar:AddSeparator()
   oRun := oBar:AddItem( "Run", 2, "Run the script" )
   oRun:OnClick := {|| oStatus:aItems[ 1 ]:cText := "Ran " + LTrim( Str( oMemo:nLine ) ) + " lines" }
   oBar:AddItem( "Stop", 3, "Stop" ):lEnabled := .F.
   oBar:Create()

   oStatus := TStatusBar():New( oForm )
   oStatus:AddItem( "Ready", 300 )
   oStatus:AddItem( "", 100, , , 6, , , , , 1 )
   oStatus:AddItem( "INS", 60, , , 2 )
   oStatus:Create()

   oMemo := TMemo():New( oForm )
   oMemo:SetBounds( 8, 40, 380, 200 )
   oMemo:lWantTab := .T.
   oMemo:OnChange := {|o| oStatus:aItems[ 2 ]:cText := "Line " + LTrim( Str( o:nLine ) ) + ", column " + LTrim( Str( o:nColumn ) ) }
   oMemo:Create()
   oMemo:SetTabStops( 10, .T. )

   oGroup := TGroupBox():New( oForm )
   oGroup:SetBounds( 400, 40, 380, 200 )
   oGroup:cText := "Settings"
   oGroup:Create()
   oLabel := TLabel():New( oForm )
   oLabel:SetBounds( 415, 65, 90, 20 )
   oLabel:cText := "Include path:"
   oLabel:Create()
   oEdit := TEdit():New( oForm )
   oEdit:SetBounds( 510, 62, 250, 22 )
   oEdit:Value := "C:\include"
   oEdit:Create()
   oCheck := TCheckBox():New( oForm )
   oCheck:SetBounds( 415, 95, 200, 20 )
   oCheck:cText := "Preprocess scripts"
   oCheck:lChecked := .T.
   oCheck:Create()
   oCombo := TComboBox():New( oForm )
   oCombo:SetBounds( 415, 125, 160, 120 )
   oCombo:aItems := { "English", "Español" }
   oCombo:nIndex := 1
   oCombo:Create()
   oList := TListBox():New( oForm )
   oList:SetBounds( 590, 125, 170, 100 )
   oList:aItems := { "first.scr", "second.scr", "third.scr" }
   oList:nIndex := 2
   oList:Create()
   oButton := TButton():New( oForm )
   oButton:SetBounds( 415, 160, 100, 28 )
   oButton:cText := "&Apply"
   oButton:Create()

   oBrw := TArrayBrowse():New( oForm )
   oBrw:SetBounds( 8, 250, 772, 220 )
   oBrw:AddColumn( "Variable", 1, 200 )
   oBrw:AddColumn( "Type", {|a| ValType( a[ 2 ] ) }, 80 )
   oBrw:AddColumn( "Value", {|a| ToString( a[ 2 ] ) }, 300 )
   oBrw:aArray := { { "nCount", 3 }, { "cName", "Tarvel" }, { "lDone", .F. }, { "dToday", SToD( "20261214" ) } }
   oBrw:Create()

   oForm:Show()
   Application:Run()
   RETURN NIL
