<?xml version="1.0" encoding="UTF-8"?>
<!-- Changing the administrator password. -->
<xsl:stylesheet version="1.0" xmlns:xsl="http://www.w3.org/1999/XSL/Transform">
<xsl:include href="header.xsl"/>
<xsl:include href="menu.xsl"/>
<xsl:output method="html" encoding="ISO-8859-1" indent="no"/>

<xsl:template match="/">
<html>
<head>
<title>Orvo MultiSite</title>
<link rel="stylesheet" href="style.css" type="text/css"/>
</head>
<body>
<xsl:call-template name="header"/>
<div class="main">
<xsl:call-template name="menu"/>
<div class="content">
<h1>Senha do administrador</h1>
<xsl:choose>
<xsl:when test="Password/Ok = 2"><p id="Ok">Senha alterada. <a href="login.html">Entre</a> com a senha nova.</p></xsl:when>
<xsl:otherwise>
<xsl:if test="Password/Ok = 1"><p class="error" id="Errors"><xsl:choose><xsl:when test="Password/ErrorText">Senha não alterada. <xsl:value-of select="Password/ErrorText"/></xsl:when><xsl:otherwise>Senha não alterada: informe a senha nova.</xsl:otherwise></xsl:choose></p></xsl:if>
<xsl:if test="Password/Ok = 3"><p class="error" id="Errors"><xsl:value-of select="Password/ErrorText"/></p></xsl:if>
<form method="post" action="changePassword.xml">
<table class="form">
<!-- No maxlength: a browser would cut a longer password without a word; the server refuses it and says why. -->
<tr><td>Senha nova</td><td><input type="password" name="Password" id="Password" autocomplete="new-password"/></td></tr>
<tr><td>Repita a senha nova</td><td><input type="password" name="PasswordAgain" id="PasswordAgain" autocomplete="new-password"/></td></tr>
</table>
<p id="Limit">A senha tem de 1 a <xsl:choose><xsl:when test="Password/MaxChars"><xsl:value-of select="Password/MaxChars"/></xsl:when><xsl:otherwise>30</xsl:otherwise></xsl:choose> caracteres, os que a página de entrada aceita.</p>
<input type="submit" class="button" name="btn_save" id="btn_save" value="Gravar"/>
</form>
</xsl:otherwise>
</xsl:choose>
</div>
</div>
</body>
</html>
</xsl:template>

</xsl:stylesheet>
