object Form1: TForm1
  Left = 550
  Top = 312
  BorderStyle = bsDialog
  Caption = 'Sorvanta - 1.01'
  ClientHeight = 279
  ClientWidth = 571
  Color = clBtnFace
  Font.Charset = DEFAULT_CHARSET
  Font.Color = clWindowText
  Font.Height = -11
  Font.Name = 'Tahoma'
  Font.Style = []
  OldCreateOrder = False
  Position = poDesigned
  OnDropFiles = FormDropFiles
  OnShow = FormShow
  PixelsPerInch = 96
  TextHeight = 13
  object Edit1: TEdit
    Left = 52
    Top = 48
    Width = 397
    Height = 21
    TabOrder = 0
  end
  object Edit2: TEdit
    Left = 52
    Top = 88
    Width = 397
    Height = 21
    TabOrder = 1
  end
  object Open: TButton
    Left = 472
    Top = 46
    Width = 75
    Height = 25
    Caption = 'Open'
    TabOrder = 2
    OnClick = OpenClick
  end
  object Chang: TButton
    Left = 472
    Top = 86
    Width = 75
    Height = 25
    Caption = 'Chang'
    TabOrder = 3
    OnClick = ChangClick
  end
  object Label1: TLabel
    Left = 16
    Top = 51
    Width = 30
    Height = 13
    Caption = 'Input:'
    FocusControl = Edit1
  end
  object Label2: TLabel
    Left = 8
    Top = 91
    Width = 38
    Height = 13
    Caption = 'Output:'
    FocusControl = Edit2
  end
  object OpenDialog1: TOpenDialog
    Left = 520
    Top = 144
  end
  object Label3: TLabel
    Left = 16
    Top = 136
    Width = 403
    Height = 13
    Caption = 
      'Notice : This tool is provided to helps you to convert your Zelda ' +
      'ST save so  it will be'
  end
  object Label4: TLabel
    Left = 52
    Top = 155
    Width = 224
    Height = 13
    Caption = ' compatible with new kernel 2.0 RC9 or better.'
  end
  object Label5: TLabel
    Left = 16
    Top = 184
    Width = 61
    Height = 13
    Caption = 'How to use :'
  end
  object Label6: TLabel
    Left = 16
    Top = 203
    Width = 241
    Height = 13
    Caption = '1. press open and choose your zelda ST USA save'
  end
  object Label7: TLabel
    Left = 16
    Top = 222
    Width = 175
    Height = 13
    Caption = '2. press chang to convert your save'
  end
  object Label8: TLabel
    Left = 16
    Top = 241
    Width = 425
    Height = 13
    Caption = 
      '3. use the converted save under k2.0 RC9 or better (don''t forget ' +
      'to rename it correctly)'
  end
  object Image1: TImage
    Left = 458
    Top = 184
    Width = 32
    Height = 32
    AutoSize = True
    Picture.Data = {
      0954474946496D61676547494638396120002000F300003A414B4F6F655B6470
      1F9D3A5B64705B64701F9D3A2F6FDBC9CED61F9D3A5B64701F9D3A0000000000
      0000000000000021F9040D1E000C0021FF0B4E45545343415045322E30030100
      000021FF0B496D6167654D616769636B0D67616D6D613D302E3435343535002C
      040008001C001700000488501541ABBDA228C63B9F5868159E279E55D95548EB
      BE6FAA322C6CB7B25A1F7CEFE394198DD2F2190F40817077EC2597C49B4DB630
      2C5651692CC8181806588116964A18CE094E6D9CAC9ECFD735BBE27D7F87A850
      C0FE4EE4457C767F220C7C6A831885768788168A6F8700929394950041864396
      9B93988B9A9C9B9E900C208D194212A71A42110021F9040D1E000C0021FF0B49
      6D6167654D616769636B0D67616D6D613D302E3435343535002C040008001C00
      170000047C908949ABA52C6B7D7BDF9B276260462168AAAA246384D32AA7A461
      733172EC7C8FD63753AE473CFC262E5BF0A42BF28E02A554929BAD2601A9922A
      B0CA265A29D34B436A855D725990DC72D5EBF6722492BFB8F48B1D9DB7ECF17D
      2D20817A25540088898A8B004886138C91898E2590929194838415867C819D0C
      110021F9040D1E000C0021FF0B496D6167654D616769636B0D67616D6D613D30
      2E3435343535002C040006001C00190000047F90C949AB95E6EA8D4D9E42288E
      A438791F53AE2B837A122B8B2FAA8648AEEF7B18D430116FA80B015142C461C9
      6CE64CB5184ED9AC3E43AE975490AB5A1150ED8D4B1C866DE3B2191B4DAB7B6C
      71F27D1568E674D36536BBF3597E7F258182238485587B02008C8D8E8F008916
      2190958D9215949695981488241B9F9D14110021F9040D1E000C0021FF0B496D
      6167654D616769636B0D67616D6D613D302E3435343535002C040001001C001E
      0000048B90C949AB95E6EA8D4DE6E0E47D21377AE5768EE9B5A22DF5B2426DDF
      B8DDB14CEEFB8C95E447D4097B358472C9641A4FC36473AA7CF26CCA8376CBAD
      D68250A420CB2D7B051A2CA26C46E82E6A6AF36D89CB97F48AFDEEFEC2A57C67
      698081791445458388407F8B398A8E3790917E75020098999A9B00957A979CA1
      989E87A0A29CA41394381BABA91311003B}
  end
  object Label9: TLabel
    Left = 16
    Top = 260
    Width = 147
    Height = 13
    Caption = '4.compatible another flashcart'
  end
end
