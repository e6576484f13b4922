Function F(
  If Then
End Sub
X = "open